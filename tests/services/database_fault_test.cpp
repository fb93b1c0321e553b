// The nightly transitions against a database of their own that is restarted between runs, stopped in
// the middle of one, or stops answering: later runs succeed and send nothing twice; a run cut off
// fails with the server's or the client's real error, mails it, and the process goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "models/company.h"
#include "platform/mysql/time_limits.h"
#include "services/company_lifecycle.h"
#include "support/life_fixture.h"
#include "support/mariadb_private_server.h"
#include "support/mariadb_stall_proxy.h"
#include "tovrel_tools/orm/db_alias.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ExpectAlert;
using testsupport::LifeTest;
using testsupport::LifeWorld;
using testsupport::MariaDbSession;
using testsupport::PrivateMariaDb;
using testsupport::StallProxy;
using testsupport::TextRows;

// Both are made before the world is built, so they go after it when the program ends: the server is
// stopped and its folder removed, whatever the tests did.
PrivateMariaDb* server = nullptr;
StallProxy* relay = nullptr;  // the world reaches the server through it

PrivateMariaDb& privateServer() {
  static PrivateMariaDb s;
  return s;
}

StallProxy& relayTo(unsigned port) {
  static StallProxy r(port);
  return r;
}

class DatabaseFaultTest : public LifeTest {
 protected:
  static void SetUpTestSuite() {
    if (server) return;
    server = &privateServer();
    if (!server->ok()) return;
    relay = &relayTo(server->server().port);
    testsupport::MariaDbServer through = server->server();
    through.port = relay->port();
    LifeWorld::UseServer(through);
  }
  void SetUp() override {
    ASSERT_TRUE(server->ok()) << server->server().error;
    LifeTest::SetUp();
    // Nightly runs are minutes apart, so each finds its idle connections looked at before use.
    tovrel_tools::orm::GetDB("default").value->SetIdleCheckAfter(std::chrono::seconds(0));
  }
  platform::Error run() {
    testing::internal::CaptureStdout();
    platform::Error err = services::CompanyFreeze();
    (void)testing::internal::GetCapturedStdout();  // the console lines are the lifecycle tests' business
    return err;
  }
  // The statements of the runs since the last Reset that changed something.
  static std::size_t writes() {
    const auto statements = LifeWorld::Get().Statements();
    return static_cast<std::size_t>(std::count_if(statements.begin(), statements.end(), [](const std::string& s) {
      return s.rfind("UPDATE ", 0) == 0 || s.rfind("INSERT ", 0) == 0;
    }));
  }
};

TEST_F(DatabaseFaultTest, ARestartBetweenRunsLeavesTheNextRunWhole) {
  AddCompany(1, "甲公司", 2);
  AddProduct(1, 1, "试用", "2021-03-08");
  ASSERT_FALSE(run());
  ASSERT_EQ(writes(), 3u);  // two updates and the operation record

  ASSERT_TRUE(server->Stop());
  ASSERT_TRUE(server->Start()) << server->server().error;
  AddCompany(2, "乙公司", 2);
  AddProduct(2, 1, "试用", "2021-03-08");
  const platform::Error err = run();
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(writes(), 6u);  // each statement of both runs once
  EXPECT_EQ(Rows("SELECT company_id FROM company_operation_record ORDER BY company_id"), (TextRows{{"1"}, {"2"}}));
  EXPECT_TRUE(LifeWorld::Get().Mails().empty());
}

TEST_F(DatabaseFaultTest, ADatabaseStoppedDuringARunFailsItWithTheRealErrorAndAnAlert) {
  AddCompany(1, "甲公司", 2);
  AddProduct(1, 1, "试用", "2021-03-08");
  // The run's first update waits for this lock, so the server goes down in the middle of the run.
  auto holder = std::make_unique<MariaDbSession>(db());
  ASSERT_TRUE(holder->Exec("BEGIN"));
  ASSERT_FALSE(holder->QueryRows("SELECT * FROM company_product WHERE company_id = 1 FOR UPDATE").empty());
  platform::Error err;
  std::thread runner([&] { err = run(); });
  auto waiting = [&] {
    return holder->QueryRows(
               "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
               "'UPDATE company_product%'")[0][0] == "1";
  };
  for (int i = 0; i < 1000 && !waiting(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(server->Stop());
  runner.join();
  holder.reset();

  ASSERT_TRUE(err);
  EXPECT_EQ(err.text().rfind("Error ", 0), 0u) << err.text();
  EXPECT_EQ(err.text().find("Error 0 "), std::string::npos) << err.text();
  EXPECT_NE(err.text().find("(HY000): "), std::string::npos) << err.text();
  ASSERT_TRUE(server->Start()) << server->server().error;
  EXPECT_EQ(LifeWorld::Get().TaskLog(), std::vector<std::string>{"CompanyFreeze Err:" + err.text()});
  const auto mails = LifeWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 1u);
  ExpectAlert(mails[0], "Orvane-task【test】失败提醒", "试用两个月结束后，进入冻结 ErrMsg:" + err.text());

  // The process lives on: the next run finds the product still in its trial and freezes it.
  const platform::Error again = run();
  ASSERT_FALSE(again) << again.text();
  EXPECT_EQ(Value("SELECT status FROM company_product WHERE company_id = 1"), "冻结");
}

// The server stops answering in the middle of the night (a hung host, a dead network path): the run
// ends within the read limit with the client's error, its line and its alert, and the next run,
// once the server answers again, does the work.
TEST_F(DatabaseFaultTest, ADatabaseThatStopsAnsweringFailsTheRunWithinTheReadLimit) {
  using namespace std::chrono_literals;
  platform::mysql::SetDefaultTimeLimits({.connect = 1s, .read = 1s, .write = 1s});
  platform::mysql::Pool* pool = tovrel_tools::orm::GetDB("default").value;
  pool->SetMaxIdleConns(0);  // the connections made before have the longer limits
  pool->SetMaxIdleConns(50);
  AddCompany(1, "甲公司", 2);
  AddProduct(1, 1, "试用", "2021-03-08");
  ASSERT_FALSE(models::GetCompanyNeedFreeze("2021-03-08").err);  // a connection with the short limits

  relay->Stall();
  const auto start = std::chrono::steady_clock::now();
  const platform::Error err = run();
  const auto took = std::chrono::steady_clock::now() - start;
  relay->Resume();
  platform::mysql::SetDefaultTimeLimits({});

  EXPECT_LT(took, 5s);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text().rfind("Error 2013 (HY000): Lost connection to server during query", 0), 0u) << err.text();
  EXPECT_EQ(LifeWorld::Get().TaskLog(), std::vector<std::string>{"GetCompanyNeedFreeze Err:" + err.text()});
  const auto mails = LifeWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 1u);
  ExpectAlert(mails[0], "Orvane-task【test】失败提醒", "试用两个月结束后，进入冻结 ErrMsg:" + err.text());

  const platform::Error again = run();
  ASSERT_FALSE(again) << again.text();
  EXPECT_EQ(Value("SELECT status FROM company_product WHERE company_id = 1"), "冻结");
}

}  // namespace
