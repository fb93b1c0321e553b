// Approval requests (table company_approval), read only: a product with a request awaiting a decision
// is held back by the nightly tasks.
#pragma once

#include <cstdint>

#include "platform/error.h"

namespace models {

// The requests of one customer and product in the state 待审批.
platform::Result<std::int64_t> GetCompanyApprovalCount(std::int64_t companyId, std::int64_t productId);

}  // namespace models
