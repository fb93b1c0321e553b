// Shared set-up of the customer lifecycle tests: one scratch customer database per test program,
// registered as the mapper's "default" alias with the insertable lifecycle records, and the alert
// mailbox pointed at a local SMTP server (STARTTLS with a throwaway CA) whose mails the tests read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/manual_clock.h"
#include "support/mariadb_scratch.h"
#include "support/smtp_test_server.h"
#include "support/test_ca.h"
#include "support/world_test.h"

namespace testsupport {

class LifeWorld {
 public:
  // Built on first use; lives until the program ends.
  static LifeWorld& Get();
  // Puts the world's database on `server` (a private one a test may stop) instead of the shared test
  // server; called before the first Get.
  static void UseServer(const MariaDbServer& server);

  ScratchDatabase& db() { return *db_; }
  SmtpTestServer& smtp() { return *smtp_; }

  // Reads the settings of `run_mode` into the program-wide values (alert mails to ops@example.com).
  void Configure(const std::string& run_mode = "test");
  // Empties every table of the lifecycle and forgets the mails received so far.
  void Reset();

  // Alert mails received since the last Reset, after waiting for the background work to end.
  std::vector<ReceivedMail> Mails();
  // Messages of the task log lines written since the last Reset, without their time stamps (the
  // program works in a temp folder of its own).
  std::vector<std::string> TaskLog();
  // Statements run through the mapper since the last Reset, from the query log: the SQL text as run,
  // "]" and the arguments as logged (" - `a`, `b`"), and a failure's text.
  std::vector<std::string> Statements();

 private:
  LifeWorld();
  WorldFolder dir_{"orvane-life"};
  std::unique_ptr<ScratchDatabase> db_;
  TestCa ca_;
  std::unique_ptr<SmtpTestServer> smtp_;
  size_t mails_seen_ = 0;
  size_t log_seen_ = 0;
  size_t statements_seen_ = 0;
};

// Base fixture: a clean database, run mode "test", the clock fixed at 00:10 (local time), the time of
// day At sets with a date alone.
class LifeTest : public WorldTest {
 protected:
  LifeTest() : WorldTest(0, 10) {}
  void SetUp() override;

  ScratchDatabase& db() { return LifeWorld::Get().db(); }
  bool Exec(const std::string& sql) { return db().Exec(sql); }
  TextRows Rows(const std::string& sql) { return db().QueryRows(sql); }
  std::string Value(const std::string& sql) { return db().QueryValue(sql); }

  // Seeding helpers: a customer, its product, a report permission, a pending (or other) approval.
  void AddCompany(long id, const std::string& name, int type = 1);
  void AddProduct(long companyId, long productId, const std::string& status, const std::string& endDate,
                  const std::string& freezeEndDate = "", const std::string& productName = "");
  void AddPermission(long id, long companyId, long productId, const std::string& status, const std::string& endDate,
                     const std::string& productName = "");
  void AddApproval(long companyId, long productId, const std::string& approveStatus = "待审批");

  // A trigger that refuses updates of `table` for the company `companyId`, as a real refusal would.
  void RefuseUpdates(const std::string& table, long companyId, const std::string& message = "refused by test");
};

}  // namespace testsupport
