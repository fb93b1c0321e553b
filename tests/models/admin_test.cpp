// Staff: one member by id, and the sellers reachable by WeChat.
#include "models/admin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/life_fixture.h"

namespace {

using testsupport::LifeTest;
using testsupport::LifeWorld;

// Rows are inserted into real admin and wx_user tables, read back through the model functions and
// compared field by field, and the last test checks the SQL that was sent. Both tables are emptied
// after the base set-up and before each test, so the fixed ids cannot clash and the seller list
// holds only rows the test inserted.
class AdminTest : public LifeTest {
 protected:
  void SetUp() override {
    LifeTest::SetUp();
    Exec("DELETE FROM admin; DELETE FROM wx_user;");
  }
};

TEST_F(AdminTest, GetAdminByAdminIdReadsTheRow) {
  Exec(
      "INSERT INTO admin (admin_id, admin_name, real_name, mobile, role_id, role_name, role_type_code, "
      "department_id, group_id, authority, position) VALUES (5, 'zhangsan', '张三', '13800000000', 2, '销售', "
      "'ficc_seller', 3, 4, 2, '经理')");
  // Department 3 and group 4 differ, so swapping those two columns would show.
  auto r = models::GetAdminByAdminId(5);
  ASSERT_FALSE(r.err) << r.err.text();
  const auto& a = r.value;
  EXPECT_EQ(a.AdminId, 5);
  EXPECT_EQ(a.AdminName, "zhangsan");
  EXPECT_EQ(a.RealName, "张三");
  EXPECT_EQ(a.Mobile, "13800000000");
  EXPECT_EQ(a.RoleId, 2);
  EXPECT_EQ(a.RoleName, "销售");
  EXPECT_EQ(a.RoleTypeCode, "ficc_seller");
  EXPECT_EQ(a.DepartmentId, 3);
  EXPECT_EQ(a.GroupId, 4);
  EXPECT_EQ(a.Authority, 2);
  EXPECT_EQ(a.Position, "经理");
}

TEST_F(AdminTest, GetAdminByAdminIdWithoutRowIsTheNoRowError) {
  auto r = models::GetAdminByAdminId(404);
  // A missing row is reported as an error with a fixed text, not as an empty record.
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err.text(), "<QuerySeter> no row found");
}

TEST_F(AdminTest, SellersAreSellerRolesWithAWechatOpenId) {
  // Only 1 and 2 qualify. The LEFT JOIN gives 4 a NULL open id, and 6 has one stored; comparing
  // NULL with '' is never true in SQL, so the condition b.open_id<>'' drops both along with the
  // empty text of 3. Row 5 has an open id but the wrong role.
  Exec(
      "INSERT INTO admin (admin_id, real_name, email, mobile, role_type_code) VALUES "
      "(1, '甲', 'a@example.com', '111', 'ficc_seller'),"
      "(2, '乙', 'b@example.com', '222', 'rai_admin'),"
      "(3, '丙', 'c@example.com', '333', 'ficc_admin'),"   // WeChat user without open id
      "(4, '丁', 'd@example.com', '444', 'rai_seller'),"   // no WeChat user
      "(5, '戊', 'e@example.com', '555', 'admin'),"        // not a seller
      "(6, '己', 'f@example.com', '666', 'rai_seller')");  // open id NULL
  Exec(
      "INSERT INTO wx_user (mobile, open_id) VALUES ('111', 'open-1'), ('222', 'open-2'), ('333', ''), "
      "('555', 'open-5'), ('666', NULL)");
  auto r = models::GetSellers();
  ASSERT_FALSE(r.err) << r.err.text();
  auto list = r.value;
  // The statement has no ORDER BY, so the database may return the rows in any order.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.AdminId < b.AdminId; });
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].AdminId, 1);
  EXPECT_EQ(list[0].RealName, "甲");
  EXPECT_EQ(list[0].Email, "a@example.com");
  EXPECT_EQ(list[0].OpenId, "open-1");
  EXPECT_EQ(list[0].Mobile, "111");
  EXPECT_EQ(list[0].RoleTypeCode, "ficc_seller");
  EXPECT_EQ(list[1].AdminId, 2);
  EXPECT_EQ(list[1].OpenId, "open-2");
  EXPECT_EQ(list[1].RoleTypeCode, "rai_admin");
}

TEST_F(AdminTest, StatementsAreRunAsWrittenWithTheirArguments) {
  (void)models::GetAdminByAdminId(5);  // finds no row; the statement ran all the same
  ASSERT_FALSE(models::GetSellers().err);
  // The log must hold exactly these two statements in call order; the DELETEs of SetUp are not in
  // it. Arguments follow the closing bracket in backquotes, and a statement without arguments ends
  // at the bracket.
  EXPECT_EQ(LifeWorld::Get().Statements(),
            (std::vector<std::string>{
                "SELECT * FROM admin WHERE admin_id=? ] - `5`",
                "SELECT a.real_name,a.email,b.open_id,a.mobile,b.mobile,a.role_type_code,a.admin_id FROM admin AS a "
                "LEFT JOIN wx_user AS b ON a.mobile=b.mobile WHERE "
                "role_type_code IN('ficc_seller','ficc_admin','rai_seller','rai_admin') AND b.open_id<>'' ]"}));
}

}  // namespace
