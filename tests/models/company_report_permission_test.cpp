// Report permissions: the expired trials, their close, the count of running ones, and their log.
#include "models/company_report_permission.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/time/clock.h"
#include "support/life_fixture.h"

namespace {

using testsupport::LifeTest;
using testsupport::LifeWorld;
using testsupport::TextRows;

class CompanyReportPermissionTest : public LifeTest {};

TEST_F(CompanyReportPermissionTest, NeedCloseTakesTrialsEndedByTheCutOff) {
  // The cut-off day itself counts: a trial ending on 2021-03-08 is taken, one ending on 2021-03-09
  // is not. Rows 4 and 5 ended well before it and drop out by their state alone.
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  AddPermission(2, 1, 1, "试用", "2021-03-01");
  AddPermission(3, 1, 1, "试用", "2021-03-09");
  AddPermission(4, 1, 1, "正式", "2021-03-01");
  AddPermission(5, 1, 1, "关闭", "2021-03-01");
  auto r = models::GetCompanyReportPermissionNeedClose("2021-03-08");
  ASSERT_FALSE(r.err) << r.err.text();
  std::vector<long> ids;
  for (const auto& p : r.value) ids.push_back(p.CompanyReportPermissionId);
  // The statement has no ORDER BY, so the database may return the rows in any order; sorting makes
  // the comparison stable.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<long>{1, 2}));
}

TEST_F(CompanyReportPermissionTest, NeedCloseReadsTheWholeRow) {
  Exec(
      "INSERT INTO company_report_permission (company_report_permission_id, company_id, product_id, product_name, "
      "report_permission_id, status, created_time, chart_permission_id, start_date, end_date, modify_time) VALUES "
      "(7, 1234, 1, '周报', 3, '试用', '2021-01-02 03:04:05', 9, '2021-01-08', '2021-03-08', '2021-02-01 10:00:00')");
  auto r = models::GetCompanyReportPermissionNeedClose("2021-03-08");
  ASSERT_FALSE(r.err) << r.err.text();
  // The row ends exactly on the cut-off, so it is selected, and the size is asserted before the
  // first element is used.
  ASSERT_EQ(r.value.size(), 1u);
  const auto& p = r.value[0];
  EXPECT_EQ(p.CompanyReportPermissionId, 7);
  EXPECT_EQ(p.CompanyId, 1234);
  EXPECT_EQ(p.ProductId, 1);
  EXPECT_EQ(p.ProductName, "周报");
  EXPECT_EQ(p.ReportPermissionId, 3);
  EXPECT_EQ(p.Status, "试用");
  EXPECT_EQ(platform::FormatDateTime(p.CreatedTime), "2021-01-02 03:04:05");
  // Left out of the insert above; a NULL time reads as the default Time value, not as an error.
  EXPECT_EQ(p.LastUpdatedTime, tovrel_tools::orm::Time{});
  EXPECT_EQ(p.ChartPermissionId, 9);
  EXPECT_EQ(p.StartDate, "2021-01-08");
  EXPECT_EQ(p.EndDate, "2021-03-08");
  EXPECT_EQ(p.ModifyTime, "2021-02-01 10:00:00");  // kept as text
}

TEST_F(CompanyReportPermissionTest, CloseChangesOnlyTheMatchingRow) {
  AddPermission(1, 1, 1, "试用", "2021-03-08");
  AddPermission(2, 1, 1, "试用", "2021-03-08");
  // The arguments are the permission's id, the customer and the product, and all three have to
  // match the row.
  ASSERT_FALSE(models::CompanyReportPermissionClose(1, 1, 1));
  ASSERT_FALSE(models::CompanyReportPermissionClose(2, 1, 2));  // wrong product: no row, no error
  // modify_time comes from the database's NOW(), so only its presence is checked: 1 for the closed
  // row, 0 for the one whose product did not match.
  EXPECT_EQ(Rows("SELECT company_report_permission_id, status, modify_time IS NOT NULL FROM "
                 "company_report_permission ORDER BY 1"),
            (TextRows{{"1", "关闭", "1"}, {"2", "试用", "0"}}));
}

TEST_F(CompanyReportPermissionTest, CountTakesRunningTrialAndFormalPermissionsFromToday) {
  // Today is 2021-03-09.
  struct Case {
    const char* name;
    const char* status;
    const char* endDate;
    // These describe the stored row, not the query: the call below asks for customer 1 and product
    // 1 in every case, so a row of another pair has to count 0.
    long company, product;
    long want;
  } cases[] = {
      {"formal ending today", "正式", "2021-03-09", 1, 1, 1},   {"trial ending later", "试用", "2021-04-01", 1, 1, 1},
      {"trial ended yesterday", "试用", "2021-03-08", 1, 1, 0}, {"closed ending later", "关闭", "2021-04-01", 1, 1, 0},
      {"another product", "正式", "2021-04-01", 1, 2, 0},       {"another customer", "正式", "2021-04-01", 2, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a reset, the first case's row would still match in the third case and its count
    // could not be 0.
    testsupport::LifeWorld::Get().Reset();
    AddPermission(1, c.company, c.product, c.status, c.endDate);
    auto r = models::GetCompanyReportPermissionCount(1, 1);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value, c.want);
  }
}

TEST_F(CompanyReportPermissionTest, LogInsertWritesEveryColumn) {
  models::CompanyReportPermissionLog l;
  l.CompanyReportPermissionId = 7;
  l.CompanyId = 1234;
  l.ProductId = 1;
  l.ProductName = "周报";
  l.SysUserId = 11;
  l.SysUserName = "超级管理员";
  l.Remark = "试用转关闭";
  l.Operation = "close";
  l.Status = "试用";
  // Half past midnight is close to the edge of the day, so a time zone shift on the way to the
  // column could move even the date in the text compared below.
  l.CreateTime = platform::FromLocal(2021, 3, 9, 0, 30, 0);
  auto id = models::AddCompanyReportPermissionLog(l);
  ASSERT_FALSE(id.err) << id.err.text();
  EXPECT_GT(id.value, 0);
  // The record passed in is left as it was; the new key is only in the result.
  EXPECT_EQ(l.Id, 0);
  // No WHERE is needed, as the comparison expects exactly one row. Its id has to equal the
  // returned one, which ties the result to the stored key.
  EXPECT_EQ(Rows("SELECT id, company_report_permission_id, company_id, product_id, product_name, sys_user_id, "
                 "sys_user_name, remark, operation, status, create_time FROM company_report_permission_log"),
            (TextRows{{std::to_string(id.value), "7", "1234", "1", "周报", "11", "超级管理员", "试用转关闭", "close",
                       "试用", "2021-03-09 00:30:00"}}));
}

TEST_F(CompanyReportPermissionTest, StatementsAreRunAsWrittenWithTheirArguments) {
  // No rows are added first: selecting or updating nothing is no error, and the statements are
  // recorded all the same.
  ASSERT_FALSE(models::GetCompanyReportPermissionNeedClose("2021-03-08").err);
  ASSERT_FALSE(models::CompanyReportPermissionClose(7, 1234, 1));
  ASSERT_FALSE(models::GetCompanyReportPermissionCount(1234, 1).err);  // today is 2021-03-09
  // The close takes end_date up to and including its cut-off, while the count takes end_date from
  // today on. With yesterday as the cut-off the two do not overlap: a trial ending on 2021-03-08
  // is due for closing on 2021-03-09 and no longer counted, one ending on 2021-03-09 still runs.
  EXPECT_EQ(
      LifeWorld::Get().Statements(),
      (std::vector<std::string>{
          "SELECT * FROM company_report_permission WHERE status='试用' AND end_date<=?] - `2021-03-08`",
          "UPDATE company_report_permission SET status='关闭',modify_time=NOW() WHERE "
          "company_report_permission_id = ? AND company_id= ? AND product_id = ? ] - `7`, `1234`, `1`",
          "SELECT COUNT(company_report_permission_id ) AS COUNT FROM company_report_permission WHERE status in "
          "('试用','正式') AND end_date >= ? AND company_id= ? AND product_id = ? ] - `2021-03-09`, `1234`, `1`"}));
}

}  // namespace
