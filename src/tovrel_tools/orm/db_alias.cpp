/*
 * Opens named MySQL-protocol databases, keeps them in a process-wide registry and runs SQL on them
 * through cached prepared statements. RegisterDataBase opens and pings a pool, stores the alias,
 * then probes the server and applies the connection limits. Later lookups try a small per-thread
 * table before the locked map, and Exec, Query and QueryRow get their statement from getStmt.
 * Registration has to be finished before other threads use an alias, because its fields are
 * written without a lock after it has become visible in the registry.
 */
#include "tovrel_tools/orm/db_alias.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/base/no_destructor.h"
#include "platform/text/text.h"
#include "tovrel_tools/orm/debug_log.h"

namespace tovrel_tools::orm {
namespace {

using platform::Error;
using platform::Result;
using platform::Sprintf;

struct DriverName {
  std::string_view name;
  DriverType kind;
};
constexpr DriverName kDrivers[] = {{"mysql", DRMySQL}, {"sqlite3", DRSqlite}, {"oracle", DROracle},
                                   {"oci8", DROracle}, {"ora", DROracle},     {"postgres", DRPostgres},
                                   {"tidb", DRTiDB}};

// The match is exact, letter case included: "ora" and "oci8" both give DROracle, "MySQL" gives
// nullptr. The result points into the constant table and stays valid.
const DriverName* drivers(std::string_view name) {
  for (const auto& d : kDrivers)
    if (d.name == name) return &d;
  return nullptr;
}

// Only the MySQL protocol is served by the platform client.
bool clientServes(std::string_view driver) { return driver == "mysql" || drivers(driver) == nullptr; }

class dataBaseCache {
 public:
  // A name already present keeps its first alias and gives false; the alias passed in is then
  // destroyed.
  bool add(const std::string& name, std::unique_ptr<alias> al) {
    std::unique_lock lock(mux_);
    return cache_.emplace(name, std::move(al)).second;
  }
  // The pointer is used after the lock is released. That holds because no entry is ever removed
  // and the map owns each alias through a pointer, so its address does not change as the map
  // grows.
  alias* get(std::string_view name) {
    std::shared_lock lock(mux_);
    auto it = cache_.find(name);
    return it == cache_.end() ? nullptr : it->second.get();
  }

 private:
  std::shared_mutex mux_;
  std::map<std::string, std::unique_ptr<alias>, std::less<>> cache_;
};

dataBaseCache& registry() {
  static platform::NoDestructor<dataBaseCache> cache;  // task threads may still look aliases up at exit
  return *cache;
}

// Reads the first column of the single row of `query` as text; "" when there is none.
std::string queryText(orm::DB& db, std::string_view query, std::string* second = nullptr) {
  Rows rows;
  if (db.QueryRow(query, {}, rows) || !rows.Next()) return "";
  auto row = rows.Row();
  if (second && row.size() > 1) *second = ToStr(row[1]);
  return row.empty() || IsNull(row[0]) ? "" : ToStr(row[0]);
}

// Needs al.DB set. TZ stays local whatever the server answers: the offset is only checked for a
// debug message. A failed query reads as "", which gives no message here and "INNODB" for the
// engine.
void detectTZ(alias& al) {
  al.TZ = platform::mysql::TimeZone::Local();
  if (al.Driver != DRMySQL) return;  // the other kinds belong to dialects this system does not use
  const std::string message = detectTimeZoneMessage(queryText(*al.DB, "SELECT TIMEDIFF(NOW(), UTC_TIMESTAMP)"));
  if (!message.empty()) DebugLog(message);
  std::string transactions;  // read as a boolean by the schema tools; a failure is of no concern here
  al.Engine = engineName(queryText(
      *al.DB, "SELECT ENGINE, TRANSACTIONS FROM information_schema.engines WHERE SUPPORT = 'DEFAULT'", &transactions));
}

// Closes the pool, if one was opened, so that a failed registration leaves no connections behind;
// pool is still null for failures before that.
Error fail(const Error& err, const std::shared_ptr<platform::mysql::Pool>& pool) {
  if (pool) pool->Close();
  DebugLog(err.text());
  return err;
}

// The length is checked before any character is read, so a position past the end gives false; *out
// is then left as it was.
bool twoDigits(std::string_view s, size_t at, int* out) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
  *out = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

}  // namespace

Result<ExecResult> DB::Exec(std::string_view query, std::span<const Value> args) {
  auto [stmt, err] = getStmt(query);
  if (err) return {{}, err};
  return stmt->Exec(args);
}

Result<std::shared_ptr<Stmt>> DB::Prepare(std::string_view query) { return pool_->Prepare(query); }

Error DB::Query(std::string_view query, std::span<const Value> args, RowSink& sink) {
  auto [stmt, err] = getStmt(query);
  if (err) return err;
  return stmt->Query(args, sink);
}

Error DB::QueryRow(std::string_view query, std::span<const Value> args, RowSink& sink) {
  auto [stmt, err] = getStmt(query);
  // stmt is null on this path, so execution must not go on past Fatal.
  if (err) Fatal(err.text());
  return stmt->Query(args, sink);
}

// Keyed by the exact text, and entries are not evicted, so values belong in args: "id = 1" and "id
// = 2" written into the SQL would take two entries.
Result<std::shared_ptr<Stmt>> DB::getStmt(std::string_view query) {
  {
    // The inner block ends the shared lock before the exclusive one is taken below; a shared_mutex
    // cannot be upgraded, and holding both would deadlock.
    std::shared_lock lock(mu_);
    auto it = stmts_.find(query);
    if (it != stmts_.end()) return {it->second, {}};
  }
  // Prepared without the lock, so a slow preparation never holds up other lookups.
  auto [stmt, err] = pool_->Prepare(query);
  if (err) return {nullptr, err};
  std::unique_lock lock(mu_);
  // Two threads missing the same text both prepare it and the later one replaces the entry; the
  // earlier caller's shared_ptr keeps its own statement alive.
  stmts_.insert_or_assign(std::string(query), stmt);
  return {stmt, {}};
}

size_t DB::CachedStatements() const {
  std::shared_lock lock(mu_);
  return stmts_.size();
}

Error RegisterDataBase(std::string_view aliasName, std::string_view driverName, std::string_view dataSource,
                       std::vector<int> params) {
  std::shared_ptr<platform::mysql::Pool> pool;
  // Stops known kinds that the client does not serve, such as "sqlite3". A name missing from the
  // table passes and is refused further down, after the pool is opened.
  if (!clientServes(driverName)) {
    return fail(Error(Sprintf("register db `%s`, unknown driver \"%s\"", aliasName, driverName)), pool);
  }
  auto opened = platform::mysql::Pool::Open(dataSource);
  if (opened.err) return fail(Error(Sprintf("register db `%s`, %s", aliasName, opened.err.text())), pool);
  pool = std::move(opened.value);

  auto al = std::make_unique<alias>();
  al->Name = std::string(aliasName);
  al->DriverName = std::string(driverName);
  al->DB = std::make_unique<orm::DB>(pool);
  const DriverName* driver = drivers(driverName);
  if (!driver) return fail(Error(Sprintf("driver name `%s` have not registered", driverName)), pool);
  al->Driver = driver->kind;
  al->DbBaser = dbBasers(driver->kind);
  if (Error e = pool->Ping()) return fail(Error(Sprintf("register db Ping `%s`, %s", aliasName, e.text())), pool);

  // Taken before the move, as al is empty afterwards; valid only if add succeeds.
  alias* stored = al.get();
  if (!registry().add(std::string(aliasName), std::move(al))) {
    return fail(Error(Sprintf("DataBase alias name `%s` already registered, cannot reuse", aliasName)), pool);
  }
  stored->DataSource = std::string(dataSource);
  detectTZ(*stored);
  // The setters look the alias up by name, so they must follow add. With {30, 60} the idle limit
  // is 30 and the open limit 60; with {30} the open limit is not touched.
  if (params.size() > 0) SetMaxIdleConns(aliasName, params[0]);
  if (params.size() > 1) SetMaxOpenConns(aliasName, params[1]);
  return {};
}

namespace {

// The aliases this thread looked up last. Every statement's Ormer looks its alias up (twice, for one
// bound to another alias than "default"); an alias is never removed nor replaced once registered, so
// a name found once stays found, and the lock and the map are passed by.
struct RecentAlias {
  // Not null-terminated: length says how many bytes count.
  char name[32];
  size_t length = 0;  // 0: an empty entry
  alias* al = nullptr;
};
constexpr size_t kRecentAliases = 4;
thread_local RecentAlias recentAliases[kRecentAliases];
thread_local size_t nextRecentAlias = 0;

}  // namespace

alias* findAlias(std::string_view name) {
  // An empty name must not reach the table, where length 0 marks a free entry and would match with
  // a null alias. Names over 32 bytes do not fit an entry.
  if (name.empty() || name.size() > sizeof(RecentAlias::name)) return registry().get(name);
  for (const RecentAlias& r : recentAliases)
    if (r.length == name.size() && std::memcmp(r.name, name.data(), name.size()) == 0) return r.al;
  alias* al = registry().get(name);
  if (!al) return nullptr;  // may be registered later
  RecentAlias& r = recentAliases[nextRecentAlias];
  // Entries are replaced in turn: the fifth different name on a thread overwrites the first.
  nextRecentAlias = (nextRecentAlias + 1) % kRecentAliases;
  std::memcpy(r.name, name.data(), name.size());
  r.length = name.size();
  r.al = al;
  return al;
}
bool aliasRegistered(std::string_view name) { return findAlias(name) != nullptr; }

alias* getDbAlias(std::string_view name) {
  alias* al = findAlias(name);
  if (!al) Fatal(Sprintf("unknown DataBase alias name %s", name));
  return al;
}

void SetMaxIdleConns(std::string_view aliasName, int maxIdleConns) {
  alias* al = getDbAlias(aliasName);
  al->MaxIdleConns = maxIdleConns;
  al->DB->pool()->SetMaxIdleConns(maxIdleConns);
}

void SetMaxOpenConns(std::string_view aliasName, int maxOpenConns) {
  alias* al = getDbAlias(aliasName);
  al->MaxOpenConns = maxOpenConns;
  al->DB->pool()->SetMaxOpenConns(maxOpenConns);
}

// The alias keeps ownership of the pool; callers must not delete it.
Result<platform::mysql::Pool*> GetDB(std::string_view aliasName) {
  if (alias* al = findAlias(aliasName)) return {al->DB->pool(), {}};
  return {nullptr, Error(Sprintf("DataBase of alias name `%s` not found", aliasName))};
}

// "08:00:00" becomes "+08:00:00", nine characters that pass every check, so the result is "".
// "08:00:00.5" is reported for extra text and "25:00:00" for its range.
std::string detectTimeZoneMessage(const std::string& answer) {
  if (answer.size() < 8) return "";
  const std::string tz = answer[0] == '-' ? answer : "+" + answer;
  int h = 0, m = 0, s = 0;
  std::string why;
  if (tz[0] != '+' && tz[0] != '-')
    why = "bad sign";
  else if (!twoDigits(tz, 1, &h) || tz.size() < 4 || tz[3] != ':' || !twoDigits(tz, 4, &m) || tz.size() < 7 ||
           tz[6] != ':' || !twoDigits(tz, 7, &s))
    why = "not of the form -07:00:00";
  else if (tz.size() != 9)
    why = "extra text after the offset";
  else if (h > 24 || m > 59 || s > 59)
    why = "offset out of range";
  if (why.empty()) return "";
  return Sprintf("Detect DB timezone: %s %s\n", tz, why);
}

std::string engineName(const std::string& answer) { return answer.empty() ? "INNODB" : answer; }

}  // namespace tovrel_tools::orm
