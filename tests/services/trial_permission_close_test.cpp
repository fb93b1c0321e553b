// The nightly close of trial report permissions and the freeze checks it starts, against seeded rows.
#include "services/trial_permission_close.h"

#include <gtest/gtest.h>

#include "models/company.h"
#include "models/company_operation_record.h"
#include "platform/background/background.h"
#include "support/life_fixture.h"

namespace {

using testsupport::ExpectAlert;
using testsupport::LifeTest;
using testsupport::LifeWorld;
using testsupport::TextRows;

// Ordered by permission id, so expected rows don't depend on the order in which the permissions
// were closed.
constexpr const char* kLogColumns =
    "SELECT company_report_permission_id, company_id, product_id, product_name, sys_user_id, sys_user_name, remark, "
    "operation, status, create_time FROM company_report_permission_log ORDER BY company_report_permission_id";
constexpr const char* kRecordColumns =
    "SELECT company_id, company_name, sys_user_id, sys_real_name, remark, operation, create_time, product_id, "
    "product_name, approve_user_id, approve_real_name, approve_content, approve_remark, status "
    "FROM company_operation_record ORDER BY id";

// Pins the clock to half past midnight on 2021-03-09. That makes 2021-03-08 the latest end date
// that counts as expired, and the dates seeded in the tests are chosen around it.
class PermissionCloseTest : public LifeTest {
 protected:
  void SetUp() override {
    LifeTest::SetUp();
    At(2021, 3, 9, 0, 30);
  }
  // Runs the task with standard output captured, then waits for its freeze checks.
  platform::Error run(std::string* console = nullptr) {
    testing::internal::CaptureStdout();
    // Freeze checks go on in the background after the task returns, so the wait must come before
    // the tables, mails or task log are looked at. It also sits inside the capture, so anything
    // the checks print is part of the console text.
    platform::Error err = services::CompanyReportPermissionClose();
    platform::background::WaitIdle();
    const std::string out = testing::internal::GetCapturedStdout();
    if (console) *console = out;
    return err;
  }
  std::string permissionState(long id) {
    return Value("SELECT status FROM company_report_permission WHERE company_report_permission_id=" +
                 std::to_string(id));
  }
};

// Both permissions belong to customer 1234 and product 1. Closing works per permission and gives
// two log rows, while the freeze works per customer and product and gives a single operation
// record.
TEST_F(PermissionCloseTest, TwoExpiredTrialsOfOneProductAreClosedAndTheProductFrozenOnce) {
  AddCompany(1234, "甲公司", 2);
  AddProduct(1234, 1, "试用", "2021-04-30", "", "周报");
  AddPermission(1, 1234, 1, "试用", "2021-03-08", "周报");
  AddPermission(2, 1234, 1, "试用", "2021-03-08", "周报");
  std::string console;
  ASSERT_FALSE(run(&console));
  EXPECT_EQ(console, "开始进入产品试用权限  ->  产品权限关闭\n");
  EXPECT_EQ(Rows("SELECT status, modify_time IS NOT NULL FROM company_report_permission ORDER BY 1"),
            (TextRows{{"关闭", "1"}, {"关闭", "1"}}));
  // The status column of the log keeps 试用, the state before the close, although the permission
  // itself already reads 关闭.
  EXPECT_EQ(
      Rows(kLogColumns),
      (TextRows{{"1", "1234", "1", "周报", "11", "超级管理员", "试用转关闭", "close", "试用", "2021-03-09 00:30:00"},
                {"2", "1234", "1", "周报", "11", "超级管理员", "试用转关闭", "close", "试用", "2021-03-09 00:30:00"}}));
  // The freeze overwrites the product's own dates: the end of 2021-04-30 is replaced by three
  // months counted from the day of the run, 2021-03-09 to 2021-06-09.
  EXPECT_EQ(Rows("SELECT status, start_date, end_date, freeze_start_date, freeze_end_date FROM company_product"),
            (TextRows{{"冻结", "2021-03-09", "2021-06-09", "2021-03-09", "2021-06-09"}}));
  EXPECT_EQ(Value("SELECT type FROM company"), "3");
  // Names from the product row; the approver is the system user, the state the one after the freeze.
  EXPECT_EQ(Rows(kRecordColumns),
            (TextRows{{"1234", "产品表客户1234", "11", "超级管理员", "试用转冻结", "freeze", "2021-03-09 00:30:00", "1",
                       "周报", "11", "超级管理员", "冻结", "", "冻结"}}));
  EXPECT_TRUE(LifeWorld::Get().Mails().empty());
}

TEST_F(PermissionCloseTest, AFormalPermissionEndingTodayKeepsTheProductRunning) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "正式", "2021-06-30");
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  // Ends on the day of the run, and the end date is inclusive, so this permission still counts as
  // running. The expired trial beside it is closed, but the product must not be frozen.
  AddPermission(2, 1, 1, "正式", "2021-03-09");
  ASSERT_FALSE(run());
  EXPECT_EQ(permissionState(1), "关闭");
  EXPECT_EQ(permissionState(2), "正式");
  EXPECT_EQ(Value("SELECT status FROM company_product"), "正式");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM company_operation_record"), "0");
}

// The cut-off takes in end dates before yesterday too. A trial that stayed open past its end, like
// the one of 2021-03-02, is therefore still closed by a later run.
TEST_F(PermissionCloseTest, OnlyTrialsEndedByYesterdayAreClosed) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "试用", "2021-06-30");
  AddPermission(1, 1, 1, "试用", "2021-03-09");  // ends today
  AddPermission(2, 1, 1, "试用", "2021-03-02");  // a week ago, still open
  AddPermission(3, 1, 1, "正式", "2021-03-01");  // formal ones are never closed here
  ASSERT_FALSE(run());
  EXPECT_EQ(permissionState(1), "试用");
  EXPECT_EQ(permissionState(2), "关闭");
  EXPECT_EQ(permissionState(3), "正式");
  EXPECT_EQ(Rows("SELECT company_report_permission_id FROM company_report_permission_log"), (TextRows{{"2"}}));
  // The trial ending today still runs: no freeze.
  EXPECT_EQ(Value("SELECT status FROM company_product"), "试用");
}

TEST_F(PermissionCloseTest, PendingApprovalKeepsTheTrialOpen) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "试用", "2021-06-30");
  AddProduct(1, 2, "试用", "2021-06-30");
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  AddPermission(2, 1, 2, "试用", "2021-03-08");
  // The approval concerns product 1. Product 2 of the same customer has no approval pending, so it
  // is closed and frozen as usual: the hold applies to one product and not to the whole customer.
  AddApproval(1, 1);
  ASSERT_FALSE(run());
  EXPECT_EQ(permissionState(1), "试用");
  EXPECT_EQ(permissionState(2), "关闭");
  EXPECT_EQ(Rows("SELECT company_report_permission_id FROM company_report_permission_log"), (TextRows{{"2"}}));
  EXPECT_EQ(Rows("SELECT product_id, status FROM company_product ORDER BY product_id"),
            (TextRows{{"1", "试用"}, {"2", "冻结"}}));
}

TEST_F(PermissionCloseTest, EachCustomerAndProductPairGetsItsOwnFreezeCheck) {
  // 1234_1 and 123_41 must not be taken for one pair, nor 1_2 for 2_1.
  const std::vector<std::pair<long, long>> pairs = {{1234, 1}, {123, 41}, {1, 2}, {2, 1}};
  long id = 1;
  for (auto [company, product] : pairs) {
    if (company != 2) AddCompany(company, "客户" + std::to_string(company));
    AddProduct(company, product, "试用", "2021-06-30");
    AddPermission(id++, company, product, "试用", "2021-03-08");
  }
  AddCompany(2, "客户2");
  ASSERT_FALSE(run());
  // Four pairs must give four freezes. If the ids were joined without a separator, 1234 with 1 and
  // 123 with 41 would both become 12341, one check would be lost and the count would be 3.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM company_product WHERE status='冻结'"), "4");
  EXPECT_EQ(Rows("SELECT company_id, product_id FROM company_operation_record ORDER BY company_id, product_id"),
            (TextRows{{"1", "2"}, {"2", "1"}, {"123", "41"}, {"1234", "1"}}));
}

TEST_F(PermissionCloseTest, ReleaseModeLogsAsUserZero) {
  // Switches the run mode before the task starts. The system user's id in both tables then becomes
  // 0, where the first test sees 11, while the name stays the same.
  LifeWorld::Get().Configure("release");
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "试用", "2021-06-30");
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  ASSERT_FALSE(run());
  EXPECT_EQ(Rows("SELECT sys_user_id, sys_user_name FROM company_report_permission_log"),
            (TextRows{{"0", "超级管理员"}}));
  EXPECT_EQ(Rows("SELECT sys_user_id, approve_user_id, approve_real_name FROM company_operation_record"),
            (TextRows{{"0", "0", "超级管理员"}}));
}

TEST_F(PermissionCloseTest, UnreadablePermissionsAreLoggedButNotMailed) {
  Exec("RENAME TABLE company_report_permission TO company_report_permission_away");
  const auto err = run();
  // The table gets its name back before any assertion, because a failing ASSERT leaves the test at
  // once and would leave the table renamed for whatever runs next.
  Exec("RENAME TABLE company_report_permission_away TO company_report_permission");
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("company_report_permission"), std::string::npos) << err.text();
  EXPECT_EQ(LifeWorld::Get().TaskLog(),
            std::vector<std::string>{"GetCompanyReportPermissionNeedClose Err:" + err.text()});
  EXPECT_TRUE(LifeWorld::Get().Mails().empty());
}

TEST_F(PermissionCloseTest, RefusedCloseIsLoggedAndTheRunGoesOn) {
  AddCompany(1, "甲公司");
  AddCompany(2, "乙公司");
  AddProduct(1, 1, "试用", "2021-06-30");
  AddProduct(2, 1, "试用", "2021-06-30");
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  AddPermission(2, 2, 1, "试用", "2021-03-08");
  RefuseUpdates("company_report_permission", 1, "permission locked");
  // One refused close does not make the task return an error: the failure goes to the task log and
  // the loop carries on with customer 2.
  ASSERT_FALSE(run());
  EXPECT_EQ(permissionState(1), "试用");
  EXPECT_EQ(permissionState(2), "关闭");
  // Repeats the refused update directly, with the refusal still in place, to get the exact error
  // text that the log line must end with.
  const auto refused = models::CompanyReportPermissionClose(1, 1, 1);  // the database's own wording
  ASSERT_NE(refused.text().find("permission locked"), std::string::npos) << refused.text();
  EXPECT_EQ(LifeWorld::Get().TaskLog(), std::vector<std::string>{"CompanyReportPermissionClose Err:" + refused.text()});
  // No freeze check for the permission that stayed open.
  EXPECT_EQ(Rows("SELECT company_id, status FROM company_product ORDER BY company_id"),
            (TextRows{{"1", "试用"}, {"2", "冻结"}}));
}

TEST_F(PermissionCloseTest, RefusedPermissionLogIsMailedAndTheFreezeCheckStillRuns) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "试用", "2021-06-30");
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  Exec(
      "CREATE TRIGGER refuse_log BEFORE INSERT ON company_report_permission_log FOR EACH ROW "
      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'permission log closed'");
  ASSERT_FALSE(run());
  // The permission is closed before its log row is written, and a failed log row does not undo the
  // close or hold back the freeze.
  EXPECT_EQ(permissionState(1), "关闭");
  EXPECT_EQ(Value("SELECT status FROM company_product"), "冻结");
  models::CompanyReportPermissionLog probe;
  // An empty record is enough, since the trigger refuses any insert. Its error text is then
  // compared with the one in the mail.
  const auto refused = models::AddCompanyReportPermissionLog(probe).err;  // the database's own wording
  ASSERT_NE(refused.text().find("permission log closed"), std::string::npos) << refused.text();
  const auto mails = LifeWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 1u);
  ExpectAlert(mails[0], "Orvane-task失败提醒test", "services:AddCompanyReportPermissionLog;Err" + refused.text());
}

TEST_F(PermissionCloseTest, FailedFreezeIsMailedAndThePermissionsStayClosed) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "试用", "2021-06-30");
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  RefuseUpdates("company_product", 1, "product locked");
  ASSERT_FALSE(run());
  EXPECT_EQ(permissionState(1), "关闭");
  EXPECT_EQ(Value("SELECT status FROM company_product"), "试用");
  // The operation record is written after a successful freeze, so a refused one leaves no record.
  // The permission closed earlier is not reopened.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM company_operation_record"), "0");
  const auto refused = models::CompanyFreeze(1, 1);  // the database's own wording
  ASSERT_NE(refused.text().find("product locked"), std::string::npos) << refused.text();
  const auto mails = LifeWorld::Get().Mails();
  std::string got;
  // Collects the mails as text, so that a wrong count prints what was sent.
  for (const auto& m : mails) got += m.subject + " | " + m.html + "\n";
  ASSERT_EQ(mails.size(), 1u) << got;
  ExpectAlert(mails[0], "Orvane-task失败提醒test;冻结该用户产品",
              "services:queryAndFreezeCompanyProduct;Err" + refused.text());
}

TEST_F(PermissionCloseTest, MissingProductRowIsMailedAfterTheFreeze) {
  // A permission without its product row: the freeze matches nothing, reading the row back fails.
  AddCompany(1, "甲公司");
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  ASSERT_FALSE(run());
  EXPECT_EQ(permissionState(1), "关闭");
  // The customer's type changes even though no product row matched, so the freeze itself reports
  // no error. The alert comes from the later step that reads the product back.
  EXPECT_EQ(Value("SELECT type FROM company"), "3");
  const auto mails = LifeWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 1u);
  ExpectAlert(mails[0], "Orvane-task失败提醒test;查询用户产品信息",
              "services:queryAndFreezeCompanyProduct;Err<QuerySeter> no row found");
}

// The product stays frozen although its record is refused. The same database error is reported
// twice, once under the name of the function adding the record and once by the freeze check, whose
// subject carries an extra suffix.
TEST_F(PermissionCloseTest, RefusedFreezeRecordSendsBothAlerts) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "试用", "2021-06-30");
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  Exec(
      "CREATE TRIGGER refuse_record BEFORE INSERT ON company_operation_record FOR EACH ROW "
      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'log is closed'");
  ASSERT_FALSE(run());
  EXPECT_EQ(Value("SELECT status FROM company_product"), "冻结");
  models::CompanyOperationRecord probe;
  const auto refused = models::AddCompanyOperationRecord(probe).err;  // the database's own wording
  ASSERT_NE(refused.text().find("log is closed"), std::string::npos) << refused.text();
  auto mails = LifeWorld::Get().Mails();
  // Must stop the test on a wrong count, because the lines below index both mails.
  ASSERT_EQ(mails.size(), 2u);
  // The two are sent from separate threads: their order is open.
  if (mails[0].subject.find(";添加冻结操作日志") != std::string::npos) std::swap(mails[0], mails[1]);
  ExpectAlert(mails[0], "Orvane-task失败提醒test", "services:AddCompanyOperationRecord;Err" + refused.text());
  ExpectAlert(mails[1], "Orvane-task失败提醒test;添加冻结操作日志",
              "services:queryAndFreezeCompanyProduct;Err" + refused.text());
}

TEST_F(PermissionCloseTest, UnreadableRunningCountLeavesTheProductAlone) {
  AddCompany(1, "甲公司");
  AddProduct(1, 1, "试用", "2021-06-30");
  models::CompanyReportPermission p;
  p.CompanyReportPermissionId = 1;
  p.CompanyId = 1;
  p.ProductId = 1;
  Exec("RENAME TABLE company_report_permission TO company_report_permission_away");
  // Called directly, so the check has finished on return and no wait is needed. The table must
  // still be away here and for the next call, which fetches the matching error text.
  services::queryAndFreezeCompanyProduct(p);
  const auto unread = models::GetCompanyReportPermissionCount(1, 1).err;  // the database's own wording
  Exec("RENAME TABLE company_report_permission_away TO company_report_permission");
  ASSERT_NE(unread.text().find("company_report_permission"), std::string::npos) << unread.text();
  // A count that can't be read must not pass for zero, since zero running permissions is what
  // triggers the freeze. The failure goes to the task log and no mail is sent.
  EXPECT_EQ(Value("SELECT status FROM company_product"), "试用");
  EXPECT_EQ(LifeWorld::Get().TaskLog(),
            std::vector<std::string>{"CompanyReportPermissionClose query other permission Err:" + unread.text()});
  EXPECT_TRUE(LifeWorld::Get().Mails().empty());
}

TEST_F(PermissionCloseTest, FreezeCheckFreezesWhateverTheProductsState) {
  AddCompany(1, "甲公司");
  // A formal product with no permission rows at all: the running count is zero, and that alone
  // decides. The check does not ask whether the product was on trial, so callers must pass only
  // pairs that may be frozen.
  AddProduct(1, 1, "正式", "2021-06-30");
  models::CompanyReportPermission p;
  p.CompanyId = 1;
  p.ProductId = 1;
  services::queryAndFreezeCompanyProduct(p);
  EXPECT_EQ(Value("SELECT status FROM company_product"), "冻结");
  // The record carries the state after the freeze, not the 正式 that the product had before.
  EXPECT_EQ(Value("SELECT status FROM company_operation_record"), "冻结");
}

}  // namespace
