// A database that accepts TCP and never answers, or stops answering mid-way: every call ends within
// its time limit with the client's error, and a connection that timed out is not used again.
#include "platform/mysql/time_limits.h"

#include <gtest/gtest.h>

#include "platform/mysql/pool.h"
#include "support/mariadb_scratch.h"
#include "support/mariadb_stall_proxy.h"

namespace platform::mysql {
namespace {

using namespace std::chrono_literals;
using testsupport::ScratchDatabase;
using testsupport::StallProxy;

class TimeLimitsTest : public ::testing::Test {
 protected:
  // The default limits outlive a test, so they are put back here. GoogleTest calls TearDown after
  // a failed ASSERT too, which keeps a one-second limit from reaching the next test.
  void TearDown() override { SetDefaultTimeLimits(TimeLimits{}); }
};

TEST_F(TimeLimitsTest, TheDefaultsBoundEveryCall) {
  const TimeLimits limits;
  EXPECT_EQ(limits.connect, 10s);
  EXPECT_GT(limits.read, 0s);
  EXPECT_LE(limits.read, 10min);
  EXPECT_GT(limits.write, 0s);
}

TEST_F(TimeLimitsTest, AServerThatNeverAnswersFailsTheConnectWithinItsLimit) {
  StallProxy silent;
  struct Case {
    const char* name;
    TimeLimits defaults;
    const char* params;
  } cases[] = {
      {"the default limit", {.connect = 1s, .read = 10min, .write = 10min}, ""},
      {"the string's own limit wins", {.connect = 10min, .read = 10min, .write = 10min}, "?timeout=1s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the pool is opened, so that the pool and its connections come after the change.
    SetDefaultTimeLimits(c.defaults);
    auto pool = Pool::Open("u:p@tcp(127.0.0.1:" + std::to_string(silent.port()) + ")/d" + c.params);
    // Open succeeds even though the server never answers; the failure appears at Ping.
    ASSERT_FALSE(pool.err) << pool.err.text();
    const auto start = std::chrono::steady_clock::now();
    Error err = pool.value->Ping();
    // Every limit other than the one under test is 10 minutes, so ending within 5 seconds shows
    // that the 1-second limit was the one applied.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // 110 is ETIMEDOUT on Linux.
    EXPECT_EQ(err.text(),
              "Error 2013 (HY000): Lost connection to server at 'handshake: reading initial communication packet', "
              "system error: 110");
  }
}

TEST_F(TimeLimitsTest, AStatementTheServerStopsAnsweringFailsWithinTheReadLimit) {
  ScratchDatabase db("limits");
  ASSERT_TRUE(db.ok()) << db.error();
  ASSERT_TRUE(db.Exec("CREATE TABLE t (v INT)"));
  // The pool connects through the relay, while db keeps its direct way to the server.
  StallProxy relay(db.server().port);
  SetDefaultTimeLimits({.connect = 10s, .read = 1s, .write = 1s});
  auto pool = Pool::Open(db.server().user + ":" + db.server().password +
                         "@tcp(127.0.0.1:" + std::to_string(relay.port()) + ")/" + db.name())
                  .value;
  auto stmt = pool->Prepare("SELECT COUNT(*) FROM t");
  ASSERT_FALSE(stmt.err) << stmt.err.text();
  // This run must succeed first, so the stall hits a working connection with a prepared statement
  // and not the connect.
  ASSERT_FALSE(stmt.value->Query().err);
  relay.Stall();
  const auto start = std::chrono::steady_clock::now();
  auto rows = stmt.value->Query();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_TRUE(rows.err);
  // rfind from position 0 tests for a prefix; whatever follows it in the message is left open.
  EXPECT_EQ(rows.err.text().rfind("Error 2013 (HY000): Lost connection to server during query", 0), 0u)
      << rows.err.text();
  EXPECT_EQ(pool->Stats().open, 0);  // the timed-out connection is not kept
}

}  // namespace
}  // namespace platform::mysql
