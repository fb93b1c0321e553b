/*
 * Runs the database set-up in a child process, because a failed registration ends the whole
 * process with status 2. Each test passes three connection strings, in the order default, rddp,
 * edb, and judges the run by its exit status and what it printed. The failure tests replace one
 * string, so the alias named on stderr tells which registration failed. The query log is read from
 * the child's working folder.
 */
#include "models/db/db.h"

#include <gtest/gtest.h>

#include "support/mariadb_scratch.h"
#include "support/mariadb_stall_proxy.h"
#include "support/process.h"
#include "support/test_program.h"

namespace {

const std::string kProg = testsupport::TestProgram("db_init_prog");

class DatabaseSetUp : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<testsupport::ScratchDatabase>("dbinit");
    // A fatal failure in SetUp keeps the test body from running, so dsn() is not used on a
    // database that could not be made.
    ASSERT_TRUE(db_->ok()) << db_->error();
  }
  std::string dsn() const { return db_->ConnectionString(); }
  std::unique_ptr<testsupport::ScratchDatabase> db_;
  // The child's working folder, new for each test, so binlog/binlog.log holds the lines of one run
  // only.
  testsupport::TempDir dir_{"orm-db-init"};
};

TEST_F(DatabaseSetUp, RegistersTheThreeAliasesWithTheirLimits) {
  // All three aliases may share one scratch database; what is checked is the registration of each
  // name and its pool limits.
  const auto r = testsupport::RunProcess({kProg, dsn(), dsn(), dsn()}, dir_.path());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "default idle=50 open=100 pool_open=100\nrddp idle=50 open=100 pool_open=100\n"
            "edb idle=50 open=100 pool_open=100\nstarted\n");
  const std::string log = testsupport::ReadFile(dir_.path() / "binlog" / "binlog.log");
  EXPECT_NE(log.find(" [I]   -[Queries/default] - [  OK /    db.Query / "), std::string::npos) << log;
  EXPECT_NE(log.find("ms] - [SELECT ?] - `1`\n"), std::string::npos) << log;
}

TEST_F(DatabaseSetUp, ADatabaseThatDoesNotAnswerEndsStartUp) {
  // Port 1 on the local host normally has no listener, so the connection is refused at once and no
  // time limit is involved.
  const std::string down = "orvane:Unreachable-Secret-1@tcp(127.0.0.1:1)/orvane_edb";
  const auto r = testsupport::RunProcess({kProg, dsn(), dsn(), down}, dir_.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "unknown DataBase alias name edb\n");
  EXPECT_NE(r.out.find("register db Ping `edb`, "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Unreachable-Secret-1"), std::string::npos);
}

TEST_F(DatabaseSetUp, ADatabaseThatAcceptsButNeverAnswersEndsStartUpWithinTheConnectLimit) {
  testsupport::StallProxy silent;
  const std::string mute = "orvane:Mute-Secret-1@tcp(127.0.0.1:" + std::to_string(silent.port()) + ")/orvane_edb";
  const auto start = std::chrono::steady_clock::now();
  const auto r = testsupport::RunProcess({kProg, dsn(), dsn(), mute, "1"}, dir_.path());
  // The bound covers the child's whole run and lies below the default connect limit of 10 seconds,
  // so it holds only if the 1 second passed as the last argument takes effect.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "unknown DataBase alias name edb\n");
  EXPECT_NE(r.out.find("register db Ping `edb`, Error 2013 (HY000): Lost connection to server at 'handshake: "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Mute-Secret-1"), std::string::npos);
}

TEST_F(DatabaseSetUp, APasswordNeverReachesAnyOutput) {
  const std::string user = std::getenv("ORVANE_TEST_MYSQL_USER");
  std::string wrong = dsn();
  // Only the part before the @ is replaced; host and database stay valid, so it is the login that
  // fails.
  wrong.replace(0, wrong.find('@'), user + ":Wr0ng-Secret-Pw");
  const auto r = testsupport::RunProcess({kProg, dsn(), wrong, dsn()}, dir_.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "unknown DataBase alias name rddp\n");
  EXPECT_NE(r.out.find("register db Ping `rddp`, "), std::string::npos) << r.out;
  const std::string password = std::getenv("ORVANE_TEST_MYSQL_PASSWORD");
  const std::string log = testsupport::ReadFile(dir_.path() / "binlog" / "binlog.log");
  // The real password is searched for together with its user, in the form it has in the connection
  // string.
  for (const std::string& secret : {std::string("Wr0ng-Secret-Pw"), user + ":" + password}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    EXPECT_EQ(r.err.find(secret), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos);
  }
}

}  // namespace
