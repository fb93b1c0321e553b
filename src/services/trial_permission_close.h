// The nightly close of expired trial report permissions, and the freeze of a product left without any
// running permission.
#pragma once

#include <cstdint>
#include <string>

#include "models/company_report_permission.h"
#include "platform/error.h"

namespace services {

// Task body (daily 00:30). The error is set only when the expired permissions cannot be read; the
// freeze checks it starts run on in the background.
platform::Error CompanyReportPermissionClose();

// Freezes the permission's product when none of its trial or formal permissions runs until today or
// later, and writes the freeze's operation record. Runs on a background thread of its own.
void queryAndFreezeCompanyProduct(const models::CompanyReportPermission& companyReportPermission);

// Writes one permission log record stamped with the current local time; a failed insert is mailed to
// the operator.
platform::Error AddCompanyReportPermissionLog(std::int64_t companyReportPermissionId, std::int64_t companyId,
                                              std::int64_t productId, std::int64_t sysUserId,
                                              const std::string& productName, const std::string& sysUserName,
                                              const std::string& remark, const std::string& operation,
                                              const std::string& status);

}  // namespace services
