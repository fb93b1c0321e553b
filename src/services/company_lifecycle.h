// The nightly contract transitions of customer products: formal to trial, trial to frozen, frozen to
// lost, each change written to the operation log; failures are logged and mailed to the operator.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace services {

// Task bodies (daily 00:05, 00:10, 00:20). The error is the failure that stopped the run.
platform::Error CompanyTryOut();
platform::Error CompanyFreeze();
platform::Error CompanyLoss();

// Writes one operation record stamped with the current local time; a failed insert is mailed to the
// operator. The new id is not wanted by any caller.
platform::Error AddCompanyOperationRecord(std::int64_t companyId, std::int64_t sysUserId, std::int64_t productId,
                                          std::int64_t approveAdminId, const std::string& companyName,
                                          const std::string& productName, const std::string& sysUserRealName,
                                          const std::string& remark, const std::string& operation,
                                          const std::string& approveContent, const std::string& approveUserRealName,
                                          const std::string& approveRemark, const std::string& status);

}  // namespace services
