// Pool limits, statements shared by many threads, lost connections and the client's error texts.
#include "platform/mysql/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/time/time_source.h"
#include "support/mariadb_scratch.h"

namespace platform::mysql {
namespace {

using namespace std::chrono_literals;
using testsupport::MariaDbSession;
using testsupport::ScratchDatabase;

// A function that returns a value cannot use the ASSERT macros, so a failed open is recorded here
// and the pointer is still returned.
std::shared_ptr<Pool> open(const ScratchDatabase& db, std::string_view params = "") {
  auto pool = Pool::Open(db.ConnectionString(params));
  EXPECT_FALSE(pool.err) << pool.err.text();
  return pool.value;
}

// Tells which server connection the pool is using, so that tests can see reuse and replacement. It
// runs a statement itself, so it may open a connection, and it counts as a use of the one it gets.
std::int64_t connectionId(Pool& pool) {
  auto rows = pool.Query("SELECT CONNECTION_ID()");
  EXPECT_FALSE(rows.err) << rows.err.text();
  // Here -1 stands for a failed query, whose error has been recorded just above.
  if (rows.err || !rows.value.Next()) return -1;
  const Value& v = rows.value.Row()[0];
  // The id is accepted as a signed or an unsigned integer and brought to one type, so callers can
  // compare ids directly.
  return std::holds_alternative<std::uint64_t>(v) ? static_cast<std::int64_t>(std::get<std::uint64_t>(v))
                                                  : std::get<std::int64_t>(v);
}

// Polls a condition the server reaches on its own; the bound only keeps a broken test from hanging.
template <class Fn>
bool eventually(Fn fn) {
  // A thousand tries with 10 ms between them give the server at least ten seconds.
  for (int i = 0; i < 1000; ++i) {
    if (fn()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Each test gets a scratch database with an empty table t. The db object opens sessions of its own
// beside the pool, so tests can look at the data without using a pool connection.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(db.Exec("CREATE TABLE t (id INT PRIMARY KEY AUTO_INCREMENT, v INT NOT NULL, who VARCHAR(20))"));
  }
  // Removes a time source that a test has installed, even when the test ended early, so that a
  // shifted clock does not reach later tests in the process.
  void TearDown() override { platform::SetTimeSource(nullptr); }
  ScratchDatabase db{"pool"};
};

TEST_F(PoolTest, OpensWithoutConnectingAndPingConnects) {
  // The address is never expected to answer, which shows that Open alone makes no connection: it
  // succeeds, and only Ping fails.
  auto nowhere = Pool::Open("u:VerySecret1@tcp(127.0.0.1:1)/x?timeout=2s");
  ASSERT_FALSE(nowhere.err) << nowhere.err.text();
  EXPECT_EQ(nowhere.value->Stats().open, 0);
  Error err = nowhere.value->Ping();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text().rfind("Error 2002 (HY000): ", 0), 0u) << err.text();
  EXPECT_EQ(err.text().find("VerySecret1"), std::string::npos);
  // A failed attempt must give its place back, or it would count against the limit on open
  // connections.
  EXPECT_EQ(nowhere.value->Stats().open, 0);

  auto pool = open(db);
  EXPECT_EQ(pool->Stats().open, 0);
  EXPECT_FALSE(pool->Ping()) << pool->Ping().text();
  EXPECT_EQ(pool->Stats().open, 1);
  // Ping hands its connection back, so it is open and idle at once.
  EXPECT_EQ(pool->Stats().idle, 1);
}

TEST_F(PoolTest, WrongPasswordIsTheServersRefusal) {
  std::string text = db.ConnectionString();
  auto at = text.find('@');
  auto colon = text.find(':');
  // Replaces what lies between the first colon and the first "@", so "u:p@tcp(h:1)/d" would become
  // "u:NotThePassword9@tcp(h:1)/d".
  text = text.substr(0, colon + 1) + "NotThePassword9" + text.substr(at);
  auto pool = Pool::Open(text).value;
  Error err = pool->Ping();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text().rfind("Error 1045 (28000): Access denied for user", 0), 0u) << err.text();
  EXPECT_EQ(err.text().find("NotThePassword9"), std::string::npos);
}

TEST_F(PoolTest, MalformedConnectionStringIsRefusedAtOpen) {
  // The address lacks its closing bracket, so the text is refused before any connection is tried.
  auto pool = Pool::Open("u:Secret77@tcp(127.0.0.1:3306/x");
  ASSERT_TRUE(pool.err);
  EXPECT_EQ(pool.err.text().find("Secret77"), std::string::npos);
  auto zone = Pool::Open("u:Secret77@tcp(127.0.0.1:3306)/x?loc=Nowhere%2FLand");
  ASSERT_TRUE(zone.err);
  // The zone is looked up when the pool opens, and the error shows its name decoded, with a slash
  // for %2F.
  EXPECT_EQ(zone.err.text(), "invalid DSN: unknown time zone Nowhere/Land");
}

// The test server offers no TLS: a string that demands it is refused by the client, one that only
// prefers it goes on in plain text.
TEST_F(PoolTest, TlsModesDemandOrPreferEncryption) {
  struct Case {
    const char* params;
    bool connects;
  } cases[] = {{"tls=true", false}, {"tls=skip-verify", false}, {"tls=preferred", true}, {"tls=false", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    auto pool = open(db, c.params);
    // The helper returns its pointer even after a failure, so it is checked before use.
    ASSERT_TRUE(pool);
    Error err = pool->Ping();
    // An Error converts to true when it holds one, so !err means that the connection was made.
    EXPECT_EQ(!err, c.connects) << err.text();
    if (err) {
      EXPECT_EQ(err.text().rfind("Error 2026 (HY000): ", 0), 0u) << err.text();
    }
  }
}

TEST_F(PoolTest, ExecReportsLastInsertIdAndAffectedRows) {
  auto pool = open(db);
  auto insert = pool->Prepare("INSERT INTO t (v) VALUES (?)").value;
  for (std::int64_t i = 1; i <= 3; ++i) {
    Value v = i * 10;
    // One value serves as the whole argument list, as a span of length one.
    auto r = insert->Exec(std::span(&v, 1));
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value.last_insert_id, i);
    EXPECT_EQ(r.value.rows_affected, 1);
  }
  auto update = pool->Exec("UPDATE t SET v = v + 1 WHERE v >= 20");
  ASSERT_FALSE(update.err);
  // The rows hold 10, 20 and 30, and the condition matches the last two.
  EXPECT_EQ(update.value.rows_affected, 2);
}

TEST_F(PoolTest, DuplicateKeyGivesTheServersErrorText) {
  auto pool = open(db);
  auto insert = pool->Prepare("INSERT INTO t (id, v) VALUES (?, ?)").value;
  // Sent twice with the same id, so the first insert succeeds and the second breaks the primary
  // key.
  std::vector<Value> args{std::int64_t{2}, std::int64_t{1}};
  ASSERT_FALSE(insert->Exec(args).err);
  auto again = insert->Exec(args);
  ASSERT_TRUE(again.err);
  EXPECT_EQ(again.err.text(), "Error 1062 (23000): Duplicate entry '2' for key 'PRIMARY'");
  EXPECT_FALSE(insert->Exec(std::vector<Value>{std::int64_t{3}, std::int64_t{1}}).err);  // connection still good
}

TEST_F(PoolTest, BadSqlFailsAtPrepare) {
  auto pool = open(db);
  // A syntax error or an unknown column is reported while preparing, so a caller holding a
  // statement knows that the server has accepted its text.
  auto stmt = pool->Prepare("SELEC v FROM t");
  ASSERT_TRUE(stmt.err);
  EXPECT_EQ(stmt.err.text().rfind("Error 1064 (42000): You have an error in your SQL syntax", 0), 0u)
      << stmt.err.text();
  auto missing = pool->Prepare("SELECT nothing FROM t");
  ASSERT_TRUE(missing.err);
  EXPECT_EQ(missing.err.text(), "Error 1054 (42S22): Unknown column 'nothing' in 'SELECT'");
}

TEST_F(PoolTest, MaxOpenMakesCallersWait) {
  ASSERT_TRUE(db.Exec("INSERT INTO t (id, v) VALUES (1, 0)"));
  auto pool = open(db);
  pool->SetMaxOpenConns(2);
  // Asks for a shared lock on the row, which the open transaction below blocks. The connection id
  // in the result shows which connection served each reader.
  auto read = pool->Prepare("SELECT v, CONNECTION_ID() FROM t WHERE id = 1 LOCK IN SHARE MODE").value;

  // This session lies outside the pool and does not count against its limit of two.
  MariaDbSession holder(db);  // holds the row, so readers block inside the server
  ASSERT_TRUE(holder.Exec("BEGIN"));
  ASSERT_TRUE(holder.Exec("UPDATE t SET v = 1 WHERE id = 1"));

  // Guards ids, which all readers write to. The failure counter is atomic and needs no lock.
  std::mutex mu;
  std::set<std::uint64_t> ids;
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 5; ++i)
    readers.emplace_back([&] {
      auto rows = read->Query();
      if (rows.err || !rows.value.Next()) {
        ++failures;
        return;
      }
      std::lock_guard lock(mu);
      ids.insert(std::get<std::uint64_t>(rows.value.Row()[1]));
    });
  // With five readers and two connections, two block in the server and 5 - 2 = 3 must wait for a
  // connection.
  EXPECT_TRUE(eventually([&] { return pool->Stats().wait_count >= 3; }));
  PoolStats busy = pool->Stats();
  // Read before the commit, while the held row keeps both connections busy; afterwards these
  // numbers would depend on timing.
  EXPECT_EQ(busy.open, 2);
  EXPECT_EQ(busy.in_use, 2);
  ASSERT_TRUE(holder.Exec("COMMIT"));
  for (auto& t : readers) t.join();
  EXPECT_EQ(failures.load(), 0);
  // May be just one id, if one connection happened to serve all the readers.
  EXPECT_LE(ids.size(), 2u);
  EXPECT_LE(pool->Stats().open, 2);
}

TEST_F(PoolTest, MaxIdleBoundsWhatIsKept) {
  auto pool = open(db);
  pool->SetMaxIdleConns(1);
  ASSERT_TRUE(db.Exec("INSERT INTO t (id, v) VALUES (1, 0)"));
  MariaDbSession holder(db);
  ASSERT_TRUE(holder.Exec("BEGIN"));
  ASSERT_TRUE(holder.Exec("UPDATE t SET v = 1 WHERE id = 1"));
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] { EXPECT_FALSE(pool->Query("SELECT v FROM t WHERE id = 1 LOCK IN SHARE MODE").err); });
  // All three readers must be blocked at the same time, or a connection could be reused and fewer
  // than three opened.
  EXPECT_TRUE(eventually([&] { return pool->Stats().in_use == 3; }));
  ASSERT_TRUE(holder.Exec("COMMIT"));
  for (auto& t : readers) t.join();
  PoolStats s = pool->Stats();
  // The three connections come back, one is kept and two are closed, so open falls to one as well.
  EXPECT_EQ(s.idle, 1);
  EXPECT_EQ(s.open, 1);
  // Lowering the limit also closes a connection that is already idle, not only those returned
  // later.
  pool->SetMaxIdleConns(0);
  EXPECT_EQ(pool->Stats().open, 0);
}

TEST_F(PoolTest, LifetimeReplacesOldConnections) {
  auto pool = open(db);
  pool->SetConnMaxLifetime(600s);
  std::int64_t first = connectionId(*pool);
  EXPECT_EQ(connectionId(*pool), first);  // reused while young
  // Moving the clock spares a real wait: 599 s lies inside the 600 s lifetime, and 601 s lies past
  // it.
  platform::SetTimeSource(std::make_shared<platform::RealTimeSource>(599s));
  EXPECT_EQ(connectionId(*pool), first);
  platform::SetTimeSource(std::make_shared<platform::RealTimeSource>(601s));
  std::int64_t second = connectionId(*pool);
  EXPECT_NE(second, first);
  // The count names the reason for closing, so it separates an expired connection from one closed
  // for being idle.
  EXPECT_EQ(pool->Stats().max_lifetime_closed, 1);
  EXPECT_EQ(pool->Stats().open, 1);
  // Asks the server whether the old session is gone. The server ends it in its own time, hence the
  // polling.
  EXPECT_TRUE(eventually([&] {
    return db.QueryValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(first)) ==
           "0";
  }));  // closed, not just dropped
}

TEST_F(PoolTest, OneStatementFromAHundredThreads) {
  auto pool = open(db);
  pool->SetMaxOpenConns(100);
  pool->SetMaxIdleConns(50);
  // One statement object serves all threads, while the pool may spread them over up to 100
  // connections.
  auto insert = pool->Prepare("INSERT INTO t (v, who) VALUES (?, ?)").value;
  auto count = pool->Prepare("SELECT COUNT(*), SUM(v) FROM t WHERE who = ?").value;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // The number is captured by value because the loop goes on changing it. The rest is captured by
  // reference, which holds because all threads are joined before those objects go.
  for (int n = 0; n < 100; ++n)
    threads.emplace_back([&, n] {
      std::string who = "thread" + std::to_string(n);
      for (int i = 0; i < 10; ++i) {
        std::vector<Value> args{std::int64_t{i}, who};
        if (insert->Exec(args).err) ++failures;
      }
      Value arg = who;
      auto rows = count->Query(std::span(&arg, 1));
      // Each thread sees just its own ten rows, whose values 0 to 9 add up to 45. The sum is read
      // as text, the count as an integer. The error is tested first, so no row is read from a
      // failed query.
      if (rows.err || !rows.value.Next() || std::get<std::int64_t>(rows.value.Row()[0]) != 10 ||
          std::get<std::string>(rows.value.Row()[1]) != "45")
        ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // 100 threads with 10 inserts each; a lost or repeated insert would change the total.
  EXPECT_EQ(db.QueryValue("SELECT COUNT(*) FROM t"), "1000");
  PoolStats s = pool->Stats();
  EXPECT_LE(s.open, 100);
  EXPECT_LE(s.idle, 50);
  // Every connection must have come back, or the pool would slowly run out of them.
  EXPECT_EQ(s.in_use, 0);
}

TEST_F(PoolTest, ResultsAreReadWholeSoStatementsNeverGetOutOfSync) {
  // The seq_1_to_3000 table comes from MariaDB's sequence engine and yields the numbers 1 to 3000.
  ASSERT_TRUE(db.Exec("INSERT INTO t (v) SELECT seq FROM seq_1_to_3000"));
  auto pool = open(db);
  pool->SetMaxOpenConns(1);  // every statement on the same connection
  auto all = pool->Prepare("SELECT id, v FROM t").value;
  auto one = pool->Prepare("SELECT v FROM t WHERE id = ?").value;
  auto first = all->Query();
  ASSERT_FALSE(first.err) << first.err.text();
  ASSERT_TRUE(first.value.Next());  // a cursor still open on a big result
  // Runs while the first result is only partly walked. On a single connection this works because
  // the pool has already taken in all the rows.
  Value id = std::int64_t{7};
  auto second = one->Query(std::span(&id, 1));
  ASSERT_FALSE(second.err) << second.err.text();
  auto third = pool->Exec("SELECT id FROM t");  // a result nobody reads
  ASSERT_FALSE(third.err) << third.err.text();
  auto fourth = all->Query();
  ASSERT_FALSE(fourth.err) << fourth.err.text();
  EXPECT_EQ(fourth.value.RowCount(), 3000u);
  // Starts at one because a row was already taken above; the other 2999 bring it to 3000.
  std::size_t n = 1;
  while (first.value.Next()) ++n;
  EXPECT_EQ(n, 3000u);
}

TEST_F(PoolTest, AConnectionTheServerClosedIsReplacedBeforeUse) {
  auto pool = open(db);
  // A limit of zero makes the pool look at an idle connection each time before using it.
  pool->SetIdleCheckAfter(0s);  // as after the second a connection is quiet in life
  auto stmt = pool->Prepare("SELECT CONNECTION_ID()").value;
  std::int64_t first = connectionId(*pool);
  MariaDbSession admin(db);
  ASSERT_TRUE(admin.Exec("KILL CONNECTION " + std::to_string(first)));
  // Waits until the server no longer lists the session. Without this the pool might look at a
  // connection that is still alive, and the test would depend on timing.
  ASSERT_TRUE(eventually([&] {
    return admin.QueryRows("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                           std::to_string(first))[0][0] == "0";
  }));
  auto rows = stmt->Query();  // prepared again on the new connection
  ASSERT_FALSE(rows.err) << rows.err.text();
  ASSERT_TRUE(rows.value.Next());
  // A different id proves that the statement ran on a new connection, although it had been
  // prepared on the old one.
  EXPECT_NE(static_cast<std::int64_t>(std::get<std::uint64_t>(rows.value.Row()[0])), first);
}

// A connection used moments ago is taken without a look at its socket; when the server closed it
// meanwhile, the statement fails with the client's error and is not sent again elsewhere.
TEST_F(PoolTest, ARecentlyUsedConnectionIsTakenWithoutALookAndNothingIsSentTwice) {
  auto pool = open(db);
  pool->SetMaxOpenConns(1);
  // An hour is far longer than the test takes, so the closed connection is handed out unexamined.
  pool->SetIdleCheckAfter(1h);
  std::int64_t first = connectionId(*pool);
  MariaDbSession admin(db);
  ASSERT_TRUE(admin.Exec("KILL CONNECTION " + std::to_string(first)));
  ASSERT_TRUE(eventually([&] {
    return admin.QueryRows("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                           std::to_string(first))[0][0] == "0";
  }));
  auto insert = pool->Exec("INSERT INTO t (v) VALUES (1)");
  ASSERT_TRUE(insert.err);
  // Matches numbers that start with 20, the client library's range, as with 2006 or 2013; either
  // may appear, depending on when the loss is noticed.
  EXPECT_EQ(insert.err.text().rfind("Error 20", 0), 0u) << insert.err.text();  // the client's own error
  // Read through the scratch database's own session, so the check does not touch the pool's state
  // before it is examined.
  EXPECT_EQ(db.QueryValue("SELECT COUNT(*) FROM t"), "0");
  EXPECT_EQ(pool->Stats().open, 0);  // dropped, so the next statement gets a new one
  auto again = pool->Exec("INSERT INTO t (v) VALUES (2)");
  ASSERT_FALSE(again.err) << again.err.text();
  // Only the second value is there, which shows that the failed insert was not repeated on the new
  // connection.
  EXPECT_EQ(db.QueryRows("SELECT v FROM t"), (testsupport::TextRows{{"2"}}));
}

TEST_F(PoolTest, WaitTimeoutClosedConnectionIsReplaced) {
  auto pool = open(db);
  pool->SetMaxOpenConns(1);
  // A session setting reaches just the connection it runs on. The limit of one makes sure that the
  // next statement uses that same connection.
  ASSERT_FALSE(pool->Exec("SET SESSION wait_timeout = 1").err);
  std::int64_t first = connectionId(*pool);
  MariaDbSession admin(db);
  // The server counts its one second from the last statement, which was the query for the id
  // above.
  ASSERT_TRUE(eventually([&] {
    return admin.QueryRows("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                           std::to_string(first))[0][0] == "0";
  }));
  // Unlike the test with the one-hour setting, the caller sees no error here: the loss is noticed
  // before the statement is sent.
  auto insert = pool->Exec("INSERT INTO t (v) VALUES (1)");
  ASSERT_FALSE(insert.err) << insert.err.text();
  EXPECT_EQ(db.QueryValue("SELECT COUNT(*) FROM t"), "1");
  EXPECT_NE(connectionId(*pool), first);
}

TEST_F(PoolTest, AConnectionLostDuringAStatementGivesTheClientsErrorOnce) {
  auto pool = open(db);
  pool->SetMaxOpenConns(1);
  std::int64_t id = connectionId(*pool);
  // The sleep keeps the insert running long enough to be killed in the middle.
  auto slow = pool->Prepare("INSERT INTO t (v) SELECT SLEEP(30)").value;
  // Written by the runner thread and read only after join, so it needs no lock.
  Result<ExecResult> result;
  std::thread runner([&] { result = slow->Exec(); });
  MariaDbSession admin(db);
  // Polls for the insert in the process list, so that the kill hits a running statement and not an
  // idle connection.
  ASSERT_TRUE(eventually([&] {
    return admin.QueryRows("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id) +
                           " AND INFO LIKE 'INSERT%'")[0][0] == "1";
  }));
  ASSERT_TRUE(admin.Exec("KILL CONNECTION " + std::to_string(id)));
  runner.join();
  ASSERT_TRUE(result.err);
  EXPECT_EQ(result.err.text().rfind("Error ", 0), 0u);
  // The number is left open, since the client may report the loss in more than one way; the
  // general state HY000 is required.
  EXPECT_NE(result.err.text().find("(HY000): "), std::string::npos) << result.err.text();
  EXPECT_EQ(db.QueryValue("SELECT COUNT(*) FROM t"), "0");  // not sent again
  EXPECT_NE(connectionId(*pool), id);                       // the pool goes on with a new one
  EXPECT_EQ(pool->Stats().open, 1);
}

// The server sends the columns and the first rows, then fails the statement: the client keeps that
// error on the connection, and it is the one the caller must see.
TEST_F(PoolTest, AnErrorRaisedWhileRowsArriveKeepsTheServersText) {
  ASSERT_TRUE(db.Exec("INSERT INTO t (v) VALUES (1), (2), (3)"));
  // Both statements fail only after the first row. In the subquery case v = 1 yields one inner row
  // and v = 2 yields two. In the other, the first row is done after 0.15 s, and the second would
  // need 0.30 s against a limit of 0.2 s.
  struct Case {
    const char* name;
    const char* sql;
    const char* want;  // the start of the error text
  } cases[] = {
      {"subquery", "SELECT v, (SELECT 1 UNION ALL SELECT 2 FROM DUAL WHERE v > 1) FROM t",
       "Error 1242 (21000): Subquery returns more than 1 row"},
      {"max_statement_time", "SET STATEMENT max_statement_time=0.2 FOR SELECT v, SLEEP(0.15) FROM t",
       "Error 1969 (70100): Query execution was interrupted (max_statement_time exceeded)"},
  };
  auto pool = open(db);
  pool->SetMaxOpenConns(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stmt = pool->Prepare(c.sql);
    ASSERT_FALSE(stmt.err) << stmt.err.text();
    auto rows = stmt.value->Query();
    // The error comes from Query itself, because all rows are read there and not later in Next.
    ASSERT_TRUE(rows.err);
    EXPECT_EQ(rows.err.text().rfind(c.want, 0), 0u) << rows.err.text();
    auto after = pool->Query("SELECT 1");  // the connection is still in step
    EXPECT_FALSE(after.err) << after.err.text();
  }
}

TEST_F(PoolTest, AConnectionLostWhileRowsArriveIsDroppedWithTheClientsError) {
  ASSERT_TRUE(db.Exec("INSERT INTO t (v) SELECT seq FROM seq_1_to_200"));
  auto pool = open(db);
  pool->SetMaxOpenConns(1);
  std::int64_t id = connectionId(*pool);
  // 200 rows at 0.05 s each take about ten seconds, which leaves time to kill the connection
  // between rows.
  auto slow = pool->Prepare("SELECT v, SLEEP(0.05) FROM t").value;
  Result<Rows> result;
  std::thread runner([&] { result = slow->Query(); });
  MariaDbSession admin(db);
  ASSERT_TRUE(eventually([&] {
    return admin.QueryRows("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id) +
                           " AND INFO LIKE 'SELECT v%'")[0][0] == "1";
  }));
  ASSERT_TRUE(admin.Exec("KILL CONNECTION " + std::to_string(id)));
  runner.join();
  ASSERT_TRUE(result.err);
  // Number 0 would mean that the client's error had been read too late or from the wrong place,
  // leaving the caller without a reason.
  EXPECT_EQ(result.err.text().rfind("Error 0 ", 0), std::string::npos) << result.err.text();
  EXPECT_EQ(result.err.text().rfind("Error 2013 (HY000): Lost connection", 0), 0u) << result.err.text();
  // Checked before the next call, which opens a new connection and would raise the count again.
  EXPECT_EQ(pool->Stats().open, 0);  // dropped, not kept for the next statement
  EXPECT_NE(connectionId(*pool), id);
}

// Takes rows until it has `wanted` of them.
class FirstRows final : public RowSink {
 public:
  explicit FirstRows(std::size_t wanted) : wanted_(wanted) {}
  void Begin(const std::vector<std::string>& columns, const TimeZone&) override { columns_ = columns.size(); }
  // The row is stored before the count is tested, so with a wanted count of 1 the first call takes
  // a row and already returns false. The first column must hold a signed integer, as std::get
  // throws for another type.
  bool Take(std::span<Value> row) override {
    taken.push_back(std::get<std::int64_t>(row[0]));
    return taken.size() < wanted_;
  }
  std::vector<std::int64_t> taken;

 private:
  std::size_t wanted_;
  std::size_t columns_ = 0;
};

TEST_F(PoolTest, ASinkThatStopsGetsNoMoreRowsYetTheResultIsReadToItsEnd) {
  ASSERT_TRUE(db.Exec("INSERT INTO t (v) SELECT seq FROM seq_1_to_3000"));
  auto pool = open(db);
  pool->SetMaxOpenConns(1);
  // In the last case the sink stops at v = 1, while the subquery first fails at v = 3. The error
  // can appear only if the rows after the stop are still read from the server.
  struct Case {
    const char* name;
    const char* sql;
    std::size_t wanted;
    std::vector<std::int64_t> taken;
    const char* err;  // "" for none
  } cases[] = {
      {"first of many", "SELECT v FROM t", 1, {1}, ""},
      {"two of many", "SELECT v FROM t", 2, {1, 2}, ""},
      {"all of few", "SELECT v FROM t WHERE v < 3", 5, {1, 2}, ""},
      {"error in a dropped row",
       "SELECT v, (SELECT 1 UNION ALL SELECT 2 FROM DUAL WHERE v > 2) FROM t",
       1,
       {1},
       "Error 1242 (21000): Subquery returns more than 1 row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stmt = pool->Prepare(c.sql).value;
    FirstRows sink(c.wanted);
    Error err = stmt->Query({}, sink);
    // An Error that holds nothing has an empty text, so one comparison covers both outcomes.
    EXPECT_EQ(err.text(), c.err);
    EXPECT_EQ(sink.taken, c.taken);
    // Unread rows left on the pool's only connection would make this statement fail or get the
    // wrong answer.
    auto count = pool->Query("SELECT COUNT(*) FROM t");  // the same connection, in step
    ASSERT_FALSE(count.err) << count.err.text();
    ASSERT_TRUE(count.value.Next());
    EXPECT_EQ(std::get<std::int64_t>(count.value.Row()[0]), 3000);
  }
}

TEST_F(PoolTest, ClosedPoolAndClosedStatementRefuseWork) {
  auto pool = open(db);
  auto stmt = pool->Prepare("SELECT 1").value;
  // Closing a statement ends only that statement, while closing the pool below stops those
  // prepared from it as well.
  stmt->Close();
  EXPECT_EQ(stmt->Query().err.text(), "mysql: statement is closed");
  auto other = pool->Prepare("SELECT 2").value;
  EXPECT_FALSE(other->Query().err);  // other statements go on
  pool->Close();
  EXPECT_EQ(other->Query().err.text(), "mysql: pool is closed");
  // The connection that was idle at the time is closed too, so nothing stays open on the server.
  EXPECT_EQ(pool->Stats().open, 0);
}

}  // namespace
}  // namespace platform::mysql
