// Counting the approval requests that hold a product back.
#include "models/company_approval.h"

#include <gtest/gtest.h>

#include "support/life_fixture.h"

namespace {

using testsupport::LifeTest;
using testsupport::LifeWorld;

// Adds nothing to LifeTest and only gives these tests their own suite name; AddApproval and Exec
// come from there.
class CompanyApprovalTest : public LifeTest {};

TEST_F(CompanyApprovalTest, CountsOnlyPendingRequestsOfThatCustomerAndProduct) {
  // Four rows share the pair 1, 1, but only the two added without a state count: leaving out the
  // third argument gives a pending request. The other two rows differ in product or in customer.
  AddApproval(1, 1);
  AddApproval(1, 1);
  AddApproval(1, 1, "已审批");
  AddApproval(1, 1, "驳回");
  AddApproval(1, 2);
  AddApproval(2, 1);
  struct Case {
    // The pair 2, 2 joins a customer and a product that each have requests, just not together, so
    // the count has to match on both columns.
    long company, product, want;
  } cases[] = {{1, 1, 2}, {1, 2, 1}, {2, 1, 1}, {2, 2, 0}, {3, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.company) + "_" + std::to_string(c.product));
    auto r = models::GetCompanyApprovalCount(c.company, c.product);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value, c.want);
  }
}

TEST_F(CompanyApprovalTest, AMissingTableIsTheDatabasesError) {
  Exec("RENAME TABLE company_approval TO company_approval_away");
  auto r = models::GetCompanyApprovalCount(1, 1);
  // Renamed back before the first assertion, because a failing ASSERT leaves the test at once and
  // later tests would miss the table.
  Exec("RENAME TABLE company_approval_away TO company_approval");
  ASSERT_TRUE(r.err);
  EXPECT_NE(r.err.text().find("company_approval"), std::string::npos) << r.err.text();
}

TEST_F(CompanyApprovalTest, StatementIsRunAsWrittenWithItsArguments) {
  ASSERT_FALSE(models::GetCompanyApprovalCount(1234, 1).err);
  EXPECT_EQ(LifeWorld::Get().Statements(),
            std::vector<std::string>{"SELECT COUNT(1) AS count FROM company_approval WHERE company_id = ? AND "
                                     "product_id = ? AND approve_status='待审批' ] - `1234`, `1`"});
}

}  // namespace
