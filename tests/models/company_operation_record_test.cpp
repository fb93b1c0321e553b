// Writing the operation log of customer products.
#include "models/company_operation_record.h"

#include <gtest/gtest.h>

#include "platform/time/clock.h"
#include "support/life_fixture.h"

namespace {

using testsupport::LifeTest;
using testsupport::TextRows;

class CompanyOperationRecordTest : public LifeTest {};

TEST_F(CompanyOperationRecordTest, InsertWritesEveryColumnAndReturnsTheNewId) {
  models::CompanyOperationRecord r;
  r.CompanyId = 1234;
  r.CompanyName = "甲公司";
  r.SysUserId = 11;
  r.SysRealName = "超级管理员";
  r.Remark = "试用转冻结";
  r.Operation = "freeze";
  r.CreateTime = platform::FromLocal(2021, 3, 9, 0, 10, 0);
  r.ProductId = 1;
  r.ProductName = "周报";
  r.ApproveUserId = 11;
  r.ApproveRealName = "冻结";
  r.ApproveContent = "冻结";
  r.ApproveRemark = "";
  r.Status = "试用";
  auto first = models::AddCompanyOperationRecord(r);
  ASSERT_FALSE(first.err) << first.err.text();
  // The same record goes in twice, so equal content must not be refused as a duplicate and each
  // insert has to yield its own, higher id.
  auto second = models::AddCompanyOperationRecord(r);
  ASSERT_FALSE(second.err) << second.err.text();
  EXPECT_GT(second.value, first.value);
  EXPECT_EQ(r.Id, 0);  // the key is taken from the result, not written back
  // Read by the first id, since the table holds two equal rows by now. All values are compared as
  // text, in the order of the selected columns.
  EXPECT_EQ(Rows("SELECT company_id, company_name, sys_user_id, sys_real_name, remark, operation, create_time, "
                 "product_id, product_name, approve_user_id, approve_real_name, approve_content, approve_remark, "
                 "status FROM company_operation_record WHERE id = " +
                 std::to_string(first.value)),
            (TextRows{{"1234", "甲公司", "11", "超级管理员", "试用转冻结", "freeze", "2021-03-09 00:10:00", "1", "周报",
                       "11", "冻结", "冻结", "", "试用"}}));
}

TEST_F(CompanyOperationRecordTest, UnsetTimeIsWrittenAsNull) {
  models::CompanyOperationRecord r;
  // CreateTime keeps its default value, which has to reach the column as NULL and not as some zero
  // date.
  r.CompanyId = 1;
  auto id = models::AddCompanyOperationRecord(r);
  ASSERT_FALSE(id.err) << id.err.text();
  EXPECT_EQ(Value("SELECT create_time FROM company_operation_record"), "NULL");
}

TEST_F(CompanyOperationRecordTest, RefusedInsertIsTheDatabasesError) {
  // SQLSTATE 45000 is MySQL's general state for an error raised by a statement's author, so the
  // insert fails with the trigger's own message, which is searched for below.
  Exec(
      "CREATE TRIGGER refuse_record BEFORE INSERT ON company_operation_record FOR EACH ROW "
      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'log is closed'");
  models::CompanyOperationRecord r;
  auto id = models::AddCompanyOperationRecord(r);
  ASSERT_TRUE(id.err);
  // A refused insert gives 0 in place of an id, so err has to be checked before value is used as a
  // key.
  EXPECT_EQ(id.value, 0);
  EXPECT_NE(id.err.text().find("log is closed"), std::string::npos) << id.err.text();
  EXPECT_EQ(Value("SELECT COUNT(*) FROM company_operation_record"), "0");
}

}  // namespace
