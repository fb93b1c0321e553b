#include "models/company_approval.h"

#include <string>
#include <string_view>

#include "tovrel_tools/orm/raw_set.h"

namespace models {

platform::Result<std::int64_t> GetCompanyApprovalCount(std::int64_t companyId, std::int64_t productId) {
  constexpr std::string_view sql =
      "SELECT COUNT(1) AS count FROM company_approval WHERE company_id = ? AND product_id = ? AND "
      "approve_status='待审批' ";
  auto o = tovrel_tools::orm::NewOrm();
  platform::Result<std::int64_t> result;
  result.err = o.Raw(std::string(sql), companyId, productId).QueryRow(result.value);
  return result;
}

}  // namespace models
