// Reading customer products: one product of a customer, and a seller's products ending on a date.
#include "models/company_product.h"

#include <gtest/gtest.h>

#include "platform/time/clock.h"
#include "support/life_fixture.h"

namespace {

using testsupport::LifeTest;
using testsupport::LifeWorld;

class CompanyProductTest : public LifeTest {};

TEST_F(CompanyProductTest, GetCompanyProductReadsTheWholeRow) {
  AddCompany(1, "甲公司");
  // The product row holds another company name than the customer row, which shows below that this
  // read takes the copy in company_product. loss_time is left out and stays NULL.
  Exec(
      "INSERT INTO company_product (company_id, product_id, product_name, company_name, status, seller_id, "
      "seller_name, freeze_time, start_date, end_date, company_type, is_suspend) VALUES (1, 2, '周报', "
      "'甲公司(产品)', '冻结', 8, '张三', '2021-03-09 00:10:05', '2021-03-09', '2021-06-09', 'ficc', 1)");
  auto r = models::GetCompanyProduct(1, 2);
  ASSERT_FALSE(r.err) << r.err.text();
  const auto& p = r.value;
  // The database assigns this key, so it is read back instead of being fixed here; the table holds
  // one row, so no WHERE is needed.
  EXPECT_EQ(std::to_string(p.CompanyProductId), Value("SELECT company_product_id FROM company_product"));
  EXPECT_EQ(p.CompanyId, 1);
  EXPECT_EQ(p.ProductId, 2);
  EXPECT_EQ(p.ProductName, "周报");
  EXPECT_EQ(p.CompanyName, "甲公司(产品)");
  EXPECT_EQ(p.Status, "冻结");
  EXPECT_EQ(p.SellerId, 8);
  EXPECT_EQ(p.SellerName, "张三");
  EXPECT_EQ(p.IsSuspend, 1);
  EXPECT_EQ(p.CompanyType, "ficc");
  EXPECT_EQ(p.StartDate, "2021-03-09");
  EXPECT_EQ(p.EndDate, "2021-06-09");
  EXPECT_EQ(platform::FormatDateTime(p.FreezeTime), "2021-03-09 00:10:05");
  EXPECT_EQ(p.LossTime, tovrel_tools::orm::Time{});  // NULL
}

TEST_F(CompanyProductTest, GetCompanyProductOfAnotherPairFindsNoRow) {
  AddCompany(1, "甲公司");
  AddProduct(1, 2, "试用", "2021-03-08");
  // Each pair is wrong in one half only: 1, 3 has the right customer and 2, 2 the right product.
  // Both columns therefore have to match.
  for (auto [company, product] : {std::pair{1, 3}, std::pair{2, 2}}) {
    auto r = models::GetCompanyProduct(company, product);
    ASSERT_TRUE(r.err);
    // A missing row is reported through err with the ORM's own text, not as an empty record
    // without error.
    EXPECT_EQ(r.err.text(), "<QuerySeter> no row found");
  }
}

TEST_F(CompanyProductTest, RemindCompanyTakesFormalAndTrialProductsEndingOnTheDay) {
  AddCompany(1, "甲公司");
  AddCompany(2, "乙公司");
  // Only the first two rows qualify; the others each miss one condition. The names x and y are
  // copies that must not appear in the result, because this query takes the name from company.
  Exec(
      "INSERT INTO company_product (company_id, product_id, company_name, status, seller_id, seller_name, "
      "end_date) VALUES "
      "(1, 1, 'x', '正式', 8, '张三', '2021-04-08'),"
      "(2, 1, 'y', '试用', 8, '张三', '2021-04-08'),"
      "(1, 2, 'x', '冻结', 8, '张三', '2021-04-08'),"   // wrong state
      "(2, 2, 'y', '正式', 8, '张三', '2021-04-09'),"   // wrong day
      "(1, 3, 'x', '正式', 9, '李四', '2021-04-08')");  // another seller
  auto r = models::GetRemindCompany(8, "2021-04-08");
  ASSERT_FALSE(r.err) << r.err.text();
  // ASSERT, not EXPECT: with a shorter list the indexing below would run past its end.
  ASSERT_EQ(r.value.size(), 2u);
  // 试用 sorts after 正式 in the column's collation, so DESC puts the trial first.
  EXPECT_EQ(r.value[0].Status, "试用");
  // The trial belongs to customer 2, whose product row says y; 乙公司 can only come from the joined
  // company row.
  EXPECT_EQ(r.value[0].CompanyName, "乙公司");
  EXPECT_EQ(r.value[1].Status, "正式");
  EXPECT_EQ(r.value[1].CompanyName, "甲公司");
  for (const auto& p : r.value) {
    EXPECT_EQ(p.EndDate, "2021-04-08");
    EXPECT_EQ(p.SellerId, 8);
    EXPECT_EQ(p.SellerName, "张三");
    // The statement names its columns, so fields outside that list keep their default of 0 and
    // cannot be used as keys by a caller.
    EXPECT_EQ(p.CompanyId, 0);  // not selected
    EXPECT_EQ(p.ProductId, 0);
  }
}

TEST_F(CompanyProductTest, StatementsAreRunAsWrittenWithTheirArguments) {
  (void)models::GetCompanyProduct(1234, 1);  // finds no row; the statement ran all the same
  ASSERT_FALSE(models::GetRemindCompany(8, "2021-04-08").err);
  // The whole list is compared, so an additional statement or another order fails too. Each entry
  // is the text, then its arguments in the order of the placeholders.
  EXPECT_EQ(LifeWorld::Get().Statements(),
            (std::vector<std::string>{
                "SELECT * FROM company_product WHERE company_id= ? AND product_id = ? ] - `1234`, `1`",
                " SELECT b.end_date,a.company_name,b.status,b.seller_id,b.seller_name FROM company a INNER JOIN "
                "company_product AS b ON a.company_id=b.company_id WHERE b.seller_id=? AND b.end_date = ? AND "
                "b.status IN('正式','试用') ORDER BY b.status DESC ] - `8`, `2021-04-08`"}));
}

}  // namespace
