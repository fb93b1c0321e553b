/*
 * Counts the requests awaiting a decision for one customer and product, and lists the statement it
 * uses.
 */
#include "models/company_approval.h"

#include <string>
#include <string_view>

#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

constexpr Statement kGetCompanyApprovalCount{
    "GetCompanyApprovalCount", "default",
    "SELECT COUNT(1) AS count FROM company_approval WHERE company_id = ? AND product_id = ? AND "
    "approve_status='待审批' "};
platform::Result<std::int64_t> GetCompanyApprovalCount(std::int64_t companyId, std::int64_t productId) {
  auto o = tovrel_tools::orm::NewOrm();
  std::int64_t count{};
  // COUNT without GROUP BY yields one row even when nothing matches, so having no requests gives 0
  // and not a no-row error.
  if (auto err = o.Raw(std::string(kGetCompanyApprovalCount.sql), companyId, productId).QueryRow(count)) {
    return {{}, err};
  }
  return {count, {}};
}

std::span<const Statement> CompanyApprovalStatements() {
  static constexpr Statement kAll[] = {kGetCompanyApprovalCount};
  return kAll;
}

}  // namespace models
