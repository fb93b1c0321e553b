#include "platform/mysql/pool.h"

#include <condition_variable>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/mysql/connection.h"

namespace platform::mysql {

// The lock guards every field below it; connections themselves are touched only by their leaseholder.
struct PoolState {
  Dsn dsn;
  TimeZone zone;
  mutable std::mutex mu;
  std::condition_variable freed;
  std::vector<std::unique_ptr<Connection>> idle;  // most recently returned last
  int open = 0;
  int in_use = 0;
  int max_idle = 2;
  int max_open = 0;
  std::chrono::nanoseconds max_lifetime{0};
  std::chrono::nanoseconds idle_check_after{std::chrono::seconds(1)};
  std::int64_t wait_count = 0;
  std::int64_t lifetime_closed = 0;
  bool closed = false;
  std::uint64_t next_stmt_id = 1;
  std::vector<std::uint64_t> closed_stmts;  // handles connections drop when next leased
  std::uint64_t closed_generation = 0;

  bool expired(const Connection& c) const { return max_lifetime.count() > 0 && c.created() + max_lifetime <= Now(); }
  // Under the lock: drop idle connections beyond the limits; the caller closes them unlocked.
  void trimIdle(std::vector<std::unique_ptr<Connection>>& out) {
    for (auto it = idle.begin(); it != idle.end();) {
      if (expired(**it)) {
        ++lifetime_closed;
        out.push_back(std::move(*it));
        it = idle.erase(it);
      } else {
        ++it;
      }
    }
    while (static_cast<int>(idle.size()) > max_idle) {
      out.push_back(std::move(idle.front()));
      idle.erase(idle.begin());
    }
    open -= static_cast<int>(out.size());
  }
};

namespace {

// Made at each use: a run may still lease while the process exits, when a constant is gone.
Error poolClosed() { return Error("mysql: pool is closed"); }

// A leased connection, given back to the pool when the lease ends.
class Lease {
 public:
  Lease(std::shared_ptr<PoolState> pool, std::unique_ptr<Connection> conn, bool fresh = false)
      : pool_(std::move(pool)), conn_(std::move(conn)), fresh_(fresh) {}
  Lease(Lease&&) = default;
  ~Lease() { release(); }
  Connection* operator->() const { return conn_.get(); }
  // Connected for this lease: the server has just answered the handshake.
  bool fresh() const { return fresh_; }

 private:
  void release() {
    if (!conn_) return;
    std::unique_ptr<Connection> doomed;
    {
      std::lock_guard lock(pool_->mu);
      --pool_->in_use;
      bool keep = !pool_->closed && !conn_->broken() && static_cast<int>(pool_->idle.size()) < pool_->max_idle;
      if (keep && pool_->expired(*conn_)) {
        keep = false;
        ++pool_->lifetime_closed;
      }
      if (keep) {
        conn_->MarkReturned();
        pool_->idle.push_back(std::move(conn_));
      } else {
        --pool_->open;
        doomed = std::move(conn_);
      }
    }
    pool_->freed.notify_one();
  }
  std::shared_ptr<PoolState> pool_;
  std::unique_ptr<Connection> conn_;
  bool fresh_ = false;
};

// Under the lock: drops the handles of statements closed since the connection was last leased.
void purgeClosedStatements(PoolState& pool, Connection& conn) {
  if (conn.purged_generation == pool.closed_generation) return;
  for (auto id : pool.closed_stmts) conn.Forget(id);
  conn.purged_generation = pool.closed_generation;
}

// Under the lock, which it may drop and take again: the most recently returned idle connection that
// is young enough and, when it has been quiet a while, still open; nullptr once none is left. The
// others are closed on the way. A connection used moments ago is not looked at: the look is a system
// call per statement, and a connection that died meanwhile fails its statement rather than sending
// it twice.
std::unique_ptr<Connection> takeIdle(PoolState& pool, std::unique_lock<std::mutex>& lock) {
  while (!pool.idle.empty()) {
    std::unique_ptr<Connection> conn = std::move(pool.idle.back());
    pool.idle.pop_back();
    const bool old = pool.expired(*conn);
    const bool look = std::chrono::steady_clock::now() - conn->returned_at() > pool.idle_check_after;
    if (!old) {
      ++pool.in_use;
      if (!look) {
        purgeClosedStatements(pool, *conn);
        return conn;
      }
    }
    lock.unlock();
    const bool alive = !old && conn->Alive();
    if (!alive) conn.reset();  // too old, or closed by the server
    lock.lock();
    if (alive) {
      purgeClosedStatements(pool, *conn);
      return conn;
    }
    --pool.open;
    if (old) {
      ++pool.lifetime_closed;
    } else {
      --pool.in_use;
    }
  }
  return nullptr;
}

// Opens a connection in a place the caller has counted; the lock is held on entry and dropped.
Result<Lease> openNew(const std::shared_ptr<PoolState>& pool, std::unique_lock<std::mutex>& lock) {
  ++pool->open;
  ++pool->in_use;
  std::uint64_t generation = pool->closed_generation;
  lock.unlock();
  auto made = Connection::Connect(pool->dsn);
  if (made.err) {
    lock.lock();
    --pool->open;
    --pool->in_use;
    lock.unlock();
    pool->freed.notify_one();
    return {Lease(pool, nullptr), made.err};
  }
  made.value->purged_generation = generation;
  return {Lease(pool, std::move(made.value), true), {}};
}

// A live connection: an idle one, or a new one while under the limit; else waits for one to be freed.
Result<Lease> acquire(const std::shared_ptr<PoolState>& pool) {
  std::unique_lock lock(pool->mu);
  bool waited = false;
  for (;;) {
    if (pool->closed) return {Lease(pool, nullptr), poolClosed()};
    if (std::unique_ptr<Connection> conn = takeIdle(*pool, lock)) {
      lock.unlock();
      return {Lease(pool, std::move(conn)), {}};
    }
    if (pool->max_open <= 0 || pool->open < pool->max_open) return openNew(pool, lock);
    if (!waited) ++pool->wait_count;
    waited = true;
    pool->freed.wait(lock);
  }
}

// A statement handle is prepared on each connection; a connection lost under the preparation is
// replaced once. Nothing has been executed at that point, so this never runs a statement twice.
template <class R>
R failed(Error err) {
  if constexpr (std::is_same_v<R, Error>)
    return err;
  else
    return R{{}, std::move(err)};
}

template <class Fn>
auto withStatement(const std::shared_ptr<PoolState>& pool, std::uint64_t id, const std::string& query, Fn fn)
    -> decltype(fn(std::declval<Connection&>(), std::declval<PreparedStatement&>())) {
  using R = decltype(fn(std::declval<Connection&>(), std::declval<PreparedStatement&>()));
  Error last;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto lease = acquire(pool);
    if (lease.err) return failed<R>(lease.err);
    auto stmt = lease.value->Statement(id, query);
    if (stmt.err) {
      last = stmt.err;
      if (lease.value->broken()) continue;
      return failed<R>(last);
    }
    return fn(*lease.value.operator->(), *stmt.value);
  }
  return failed<R>(last);
}

}  // namespace

Result<std::shared_ptr<Pool>> Pool::Open(std::string_view data_source) {
  auto dsn = ParseDsn(data_source);
  if (dsn.err) return {nullptr, dsn.err};
  auto zone = TimeZone::Load(dsn.value.loc);
  if (zone.err) {
    // The zone's name is quoted only when it surely is no part of a credential.
    const auto at = data_source.rfind('@');
    const bool quotable = at != std::string_view::npos && data_source.find("loc=", at) != std::string_view::npos;
    return {nullptr, Error("invalid DSN: " + (quotable ? zone.err.text() : std::string("unknown time zone")))};
  }
  auto state = std::make_shared<PoolState>();
  state->dsn = std::move(dsn.value);
  state->zone = zone.value;
  return {std::make_shared<Pool>(Passkey{}, std::move(state)), {}};
}

Pool::~Pool() { Close(); }

Error Pool::Ping() {
  auto lease = acquire(state_);
  if (lease.err) return lease.err;
  // A connection opened for this ping has answered already; asking again costs a round trip (one
  // for each database at start-up) and tells nothing more.
  if (lease.value.fresh()) return {};
  return lease.value->Ping();
}

void Pool::SetMaxIdleConns(int n) {
  std::vector<std::unique_ptr<Connection>> doomed;
  std::lock_guard lock(state_->mu);
  if (n < 0) n = 0;
  if (state_->max_open > 0 && n > state_->max_open) n = state_->max_open;
  state_->max_idle = n;
  state_->trimIdle(doomed);
}

void Pool::SetMaxOpenConns(int n) {
  std::vector<std::unique_ptr<Connection>> doomed;
  {
    std::lock_guard lock(state_->mu);
    state_->max_open = n < 0 ? 0 : n;
    if (state_->max_open > 0 && state_->max_idle > state_->max_open) state_->max_idle = state_->max_open;
    state_->trimIdle(doomed);
  }
  state_->freed.notify_all();
}

void Pool::SetConnMaxLifetime(std::chrono::nanoseconds d) {
  std::vector<std::unique_ptr<Connection>> doomed;
  std::lock_guard lock(state_->mu);
  state_->max_lifetime = d.count() < 0 ? std::chrono::nanoseconds(0) : d;
  state_->trimIdle(doomed);
}

void Pool::SetIdleCheckAfter(std::chrono::nanoseconds d) {
  std::lock_guard lock(state_->mu);
  state_->idle_check_after = d;
}

PoolStats Pool::Stats() const {
  std::lock_guard lock(state_->mu);
  PoolStats s;
  s.max_open = state_->max_open;
  s.open = state_->open;
  s.in_use = state_->in_use;
  s.idle = static_cast<int>(state_->idle.size());
  s.wait_count = state_->wait_count;
  s.max_lifetime_closed = state_->lifetime_closed;
  return s;
}

void Pool::Close() {
  std::vector<std::unique_ptr<Connection>> doomed;
  {
    std::lock_guard lock(state_->mu);
    state_->closed = true;
    doomed = std::move(state_->idle);
    state_->idle.clear();
    state_->open -= static_cast<int>(doomed.size());
  }
  state_->freed.notify_all();
}

Result<std::shared_ptr<Stmt>> Pool::Prepare(std::string_view query) {
  std::uint64_t id;
  {
    std::lock_guard lock(state_->mu);
    id = state_->next_stmt_id++;
  }
  std::string text(query);
  auto checked = withStatement(state_, id, text, [](Connection&, PreparedStatement&) {
    return Result<bool>{true, {}};
  });
  if (checked.err) return {nullptr, checked.err};
  return {std::make_shared<Stmt>(state_, std::move(text), id), {}};
}

Result<ExecResult> Pool::Exec(std::string_view query, std::span<const Value> args) {
  auto lease = acquire(state_);
  if (lease.err) return {{}, lease.err};
  auto stmt = lease.value->PrepareOnce(query);
  if (stmt.err) return {{}, stmt.err};
  return lease.value->Exec(stmt.value.get(), args, state_->zone);
}

Result<Rows> Pool::Query(std::string_view query, std::span<const Value> args) {
  auto lease = acquire(state_);
  if (lease.err) return {Rows{}, lease.err};
  auto stmt = lease.value->PrepareOnce(query);
  if (stmt.err) return {Rows{}, stmt.err};
  PreparedStatement once{std::move(stmt.value), {}};
  Rows rows;
  if (Error err = lease.value->Query(once, args, state_->zone, state_->dsn.parse_time, rows)) return {Rows{}, err};
  return {std::move(rows), {}};
}

const Dsn& Pool::dsn() const { return state_->dsn; }
const TimeZone& Pool::Location() const { return state_->zone; }

Stmt::Stmt(std::shared_ptr<PoolState> pool, std::string query, std::uint64_t id)
    : pool_(std::move(pool)), query_(std::move(query)), id_(id) {}

Stmt::~Stmt() { Close(); }

Result<ExecResult> Stmt::Exec(std::span<const Value> args) {
  if (closed_) return {{}, Error("mysql: statement is closed")};
  const TimeZone& zone = pool_->zone;
  return withStatement(pool_, id_, query_,
                       [&](Connection& c, PreparedStatement& s) { return c.Exec(s.handle.get(), args, zone); });
}

Error Stmt::Query(std::span<const Value> args, RowSink& sink) {
  if (closed_) return Error("mysql: statement is closed");
  const TimeZone& zone = pool_->zone;
  bool parse_time = pool_->dsn.parse_time;
  return withStatement(pool_, id_, query_, [&](Connection& c, PreparedStatement& s) {
    Error err = c.Query(s, args, zone, parse_time, sink);
    if (!c.lastQueryOutdated()) return err;
    // The table changed under the prepared statement, and the client refused the result before any
    // row: prepared afresh on this connection, it is asked once more (a query reads, so asking again
    // changes nothing).
    c.Forget(id_);
    auto fresh = c.Statement(id_, query_);
    if (fresh.err) return fresh.err;
    return c.Query(*fresh.value, args, zone, parse_time, sink);
  });
}

Result<Rows> Stmt::Query(std::span<const Value> args) {
  Rows rows;
  if (Error err = Query(args, rows)) return {Rows{}, err};
  return {std::move(rows), {}};
}

void Stmt::Close() {
  if (closed_.exchange(true)) return;
  std::lock_guard lock(pool_->mu);
  pool_->closed_stmts.push_back(id_);
  ++pool_->closed_generation;
  for (auto& conn : pool_->idle) conn->Forget(id_);  // idle ones are ours to touch under the lock
}

}  // namespace platform::mysql
