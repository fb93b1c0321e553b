/*
 * Checks registering databases under alias names on a live test server, and the lookups, pool
 * limits and statement cache behind them. The suite setup creates one scratch database and
 * registers "default" once, keeping the error and the printed output for the first test. Aliases
 * are not removed between tests, so a test that registers successfully uses names of its own. The
 * last test needs no server, as it only passes strings to the detection helpers.
 */
#include "tovrel_tools/orm/db_alias.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/mariadb_scratch.h"
#include "tovrel_tools/orm/orm.h"

namespace {
namespace orm = tovrel_tools::orm;

class Aliases : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a server db_ stays null, and SetUp then fails each test with a hint.
    if (!testsupport::TestMariaDb().error.empty()) return;
    db_ = new testsupport::ScratchDatabase("orm");
    ::testing::internal::CaptureStdout();
    // Only the first registration of a name succeeds, so its result is stored here for a test to
    // check later.
    first_err_ = orm::RegisterDataBase("default", "mysql", db_->ConnectionString());
    first_out_ = new std::string(::testing::internal::GetCapturedStdout());
  }
  static void TearDownTestSuite() {
    delete db_;
    delete first_out_;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the bodies may use db_ without
    // checking it.
    if (!db_) FAIL() << "no test database server: start one with scripts/local-db.sh";
  }
  static testsupport::ScratchDatabase* db_;
  static platform::Error first_err_;
  static std::string* first_out_;
};
testsupport::ScratchDatabase* Aliases::db_ = nullptr;
platform::Error Aliases::first_err_;
std::string* Aliases::first_out_ = nullptr;

TEST_F(Aliases, RegistrationDetectsZoneAndEngineQuietly) {
  ASSERT_FALSE(first_err_) << first_err_.text();
  EXPECT_EQ(*first_out_, "");  // the server's offset reads, so no debug line
  const orm::alias* al = orm::findAlias("default");
  ASSERT_NE(al, nullptr);
  EXPECT_EQ(al->Driver, orm::DRMySQL);
  EXPECT_EQ(al->DriverName, "mysql");
  EXPECT_EQ(al->TZ.name(), platform::mysql::TimeZone::Local().name());
  EXPECT_FALSE(al->Engine.empty());
  EXPECT_EQ(al->DbBaser->TableQuote(), "`");
}

TEST_F(Aliases, RegisteringANameTwiceKeepsTheFirst) {
  ::testing::internal::CaptureStdout();
  // The connection string is the one that worked before, so only the repeated name can cause the
  // error.
  const platform::Error err = orm::RegisterDataBase("default", "mysql", db_->ConnectionString());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "DataBase alias name `default` already registered, cannot reuse");
  EXPECT_EQ(out.rfind("[ORM]", 0), 0u);
  EXPECT_NE(out.find(" DataBase alias name `default` already registered, cannot reuse\n"), std::string::npos);
  int64_t one = 0;
  auto o = orm::NewOrm();
  // A working query shows that the refused second attempt left the first alias usable.
  ASSERT_FALSE(o.Raw("SELECT 1").QueryRow(one));
  EXPECT_EQ(one, 1);
}

TEST_F(Aliases, FailedRegistrationsLeaveNoAlias) {
  // The rows fail at different stages: an unknown driver name, an address that reads well but does
  // not answer the ping, an address with its closing bracket missing, and a driver whose name is
  // accepted but which fails on opening.
  struct Case {
    const char* alias;
    const char* driver;
    std::string dsn;
    std::string error_prefix;
  } cases[] = {
      {"x1", "mysqlx", db_->ConnectionString(), "driver name `mysqlx` have not registered"},
      {"x2", "mysql", "orvane:pw@tcp(127.0.0.1:1)/nothing", "register db Ping `x2`, "},
      {"x3", "mysql", "bad:pw@tcp(127.0.0.1:1/x", "register db `x3`, "},
      {"x4", "sqlite3", db_->ConnectionString(), "register db `x4`, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alias);
    ::testing::internal::CaptureStdout();
    const platform::Error err = orm::RegisterDataBase(c.alias, c.driver, c.dsn);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(err);
    // Only the start is compared, since the rest comes from the failure underneath.
    EXPECT_EQ(err.text().rfind(c.error_prefix, 0), 0u) << err.text();
    EXPECT_NE(out.find(err.text()), std::string::npos);
    // The connection strings hold a password before the `@`, which must not reach the printed
    // message.
    EXPECT_EQ(out.find("pw@"), std::string::npos);
    EXPECT_FALSE(orm::aliasRegistered(c.alias));
  }
}

TEST_F(Aliases, ParamsSetIdleThenOpenAndIgnoreTheRest) {
  // The first number is the idle limit and the second the open limit; the third is accepted
  // without effect on either.
  ASSERT_FALSE(orm::RegisterDataBase("limits", "mysql", db_->ConnectionString(), {10, 20, 30}));
  const orm::alias* al = orm::findAlias("limits");
  ASSERT_NE(al, nullptr);
  EXPECT_EQ(al->MaxIdleConns, 10);
  EXPECT_EQ(al->MaxOpenConns, 20);
  EXPECT_EQ(al->DB->pool()->Stats().max_open, 20);
  orm::SetMaxIdleConns("limits", 50);
  orm::SetMaxOpenConns("limits", 100);
  // The pointer from the earlier lookup sees the new limits, so the setters change the registered
  // alias itself and not a copy.
  EXPECT_EQ(al->MaxIdleConns, 50);
  EXPECT_EQ(al->MaxOpenConns, 100);
}

// Lookups are remembered per thread: a name not found yet is found once registered, and each of more
// names than are remembered still gives its own alias.
TEST_F(Aliases, EveryLookupGivesTheAliasOfItsName) {
  // Looks the name up before it exists, so that a remembered miss would make the lookup after
  // registration fail.
  EXPECT_EQ(orm::findAlias("later"), nullptr);
  ASSERT_FALSE(orm::RegisterDataBase("later", "mysql", db_->ConnectionString()));
  const orm::alias* later = orm::findAlias("later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->Name, "later");
  const char* names[] = {"default", "later", "n1", "n2", "n3", "n4", "n5"};
  for (const char* name : names) {
    // "default" and "later" are already registered, and registering them again would be an error,
    // so only missing names are added.
    if (!orm::findAlias(name)) {
      ASSERT_FALSE(orm::RegisterDataBase(name, "mysql", db_->ConnectionString()));
    }
  }
  // Several rounds over all seven names make entries push each other out of the thread's memory
  // and come back, which would reveal an alias returned under the wrong name.
  for (int round = 0; round < 3; ++round) {
    for (const char* name : names) {
      SCOPED_TRACE(name);
      const orm::alias* al = orm::findAlias(name);
      ASSERT_NE(al, nullptr);
      EXPECT_EQ(al->Name, name);
    }
  }
  EXPECT_EQ(orm::findAlias("never-registered-name"), nullptr);
  EXPECT_EQ(orm::findAlias(std::string(40, 'x')), nullptr);
}

TEST_F(Aliases, GetDBFindsDefaultOrReportsTheName) {
  auto [pool, err] = orm::GetDB();
  ASSERT_FALSE(err);
  // Without an argument GetDB uses "default" and hands out the pool of that alias, not a new one.
  EXPECT_EQ(pool, orm::findAlias("default")->DB->pool());
  auto [none, missing] = orm::GetDB("never");
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(missing.text(), "DataBase of alias name `never` not found");
}

TEST_F(Aliases, ConcurrentFirstUseOfATextCachesOneStatement) {
  orm::DB* db = orm::findAlias("default")->DB.get();
  // Other tests may have filled the cache already, so only the difference is checked.
  const size_t before = db->CachedStatements();
  const std::string sql = "SELECT ? + 1 AS n, 'concurrent' AS tag";
  std::vector<std::thread> threads;
  // Both vectors get their full size up front and each thread writes only its own element, so no
  // lock is needed.
  std::vector<int64_t> results(8, 0);
  std::vector<std::string> errors(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto o = orm::NewOrm();
      std::string tag;
      // The text is the same in all threads and only the bound value differs, so one prepared
      // statement can serve them all; thread 3 must read back 4.
      if (auto err = o.Raw(sql, i).QueryRow(results[i], tag)) errors[i] = err.text();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(errors[i], "");
    EXPECT_EQ(results[i], i + 1);
  }
  EXPECT_EQ(db->CachedStatements(), before + 1);
}

TEST_F(Aliases, APreparationErrorIsReturnedAndNotCached) {
  orm::DB* db = orm::findAlias("default")->DB.get();
  const size_t before = db->CachedStatements();
  auto o = orm::NewOrm();
  auto [res, err] = o.Raw("SELEC nothing").Exec();
  EXPECT_TRUE(err);
  // An unchanged count shows that the failed text left no entry in the cache.
  EXPECT_EQ(db->CachedStatements(), before);
}

// Hours with one or two digits are read with or without a minus sign, and an empty answer passes
// quietly. Three-digit hours, other separators, trailing characters and a leading plus each
// produce the message.
TEST(TimeZoneDetection, AnswersThatDoNotReadWriteADebugLine) {
  struct Case {
    const char* answer;
    bool message;
  } cases[] = {{"-05:00:00", false}, {"08:00:00", false}, {"8:00:00", false},  {"", false},
               {"100:00:00", true},  {"08-00-00", true},  {"08:00:00x", true}, {"+08:00:00", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string m = orm::detectTimeZoneMessage(c.answer);
    EXPECT_EQ(!m.empty(), c.message) << m;
    if (c.message) {
      EXPECT_EQ(m.rfind("Detect DB timezone: ", 0), 0u);
    }
  }
  // The message shows an unsigned answer with a plus put in front, so "100:00:00" appears as
  // "+100:00:00".
  EXPECT_EQ(orm::detectTimeZoneMessage("100:00:00").rfind("Detect DB timezone: +100:00:00 ", 0), 0u);
  // An empty engine name falls back to INNODB, while a given name is passed on unchanged.
  EXPECT_EQ(orm::engineName(""), "INNODB");
  EXPECT_EQ(orm::engineName("Aria"), "Aria");
}

}  // namespace
