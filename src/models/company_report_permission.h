// Report permissions of customers (table company_report_permission) and the log of their automatic
// changes (table company_report_permission_log).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct CompanyReportPermission {
  std::int64_t CompanyReportPermissionId = 0;
  std::int64_t CompanyId = 0;                 // 公司id
  std::int64_t ProductId = 0;                 // 产品id
  std::string ProductName;                    // 产品名称
  std::int64_t ReportPermissionId = 0;        // 权限id(作废)
  std::string Status;                         // 状态: 正式, 试用, 关闭
  tovrel_tools::orm::Time CreatedTime{};      // 创建时间
  tovrel_tools::orm::Time LastUpdatedTime{};  // 更新时间
  std::int64_t ChartPermissionId = 0;         // 大分类ID
  std::string StartDate;                      // 合同开始日期
  std::string EndDate;                        // 合同结束日期
  std::string ModifyTime;                     // 更新时间, read as text
};
ORM_MODEL(CompanyReportPermission, ORM_FIELD(CompanyReportPermissionId, "column(company_report_permission_id);pk"),
          ORM_FIELD(CompanyId, ""), ORM_FIELD(ProductId, ""), ORM_FIELD(ProductName, ""),
          ORM_FIELD(ReportPermissionId, ""), ORM_FIELD(Status, ""), ORM_FIELD(CreatedTime, ""),
          ORM_FIELD(LastUpdatedTime, ""), ORM_FIELD(ChartPermissionId, ""), ORM_FIELD(StartDate, ""),
          ORM_FIELD(EndDate, ""), ORM_FIELD(ModifyTime, ""));

struct CompanyReportPermissionLog {
  std::int64_t Id = 0;
  std::int64_t CompanyReportPermissionId = 0;  // 用户权限id
  std::int64_t CompanyId = 0;                  // 公司id
  std::int64_t ProductId = 0;                  // 产品id
  std::string ProductName;                     // 产品名称
  std::int64_t SysUserId = 0;                  // 操作者id
  std::string SysUserName;                     // 操作者名称
  std::string Remark;                          // 备注
  std::string Operation;                       // 操作: close
  std::string Status;                          // 状态
  tovrel_tools::orm::Time CreateTime{};        // 操作时间
};
ORM_MODEL(CompanyReportPermissionLog, ORM_FIELD(Id, "column(id);pk"), ORM_FIELD(CompanyReportPermissionId, ""),
          ORM_FIELD(CompanyId, ""), ORM_FIELD(ProductId, ""), ORM_FIELD(ProductName, ""), ORM_FIELD(SysUserId, ""),
          ORM_FIELD(SysUserName, ""), ORM_FIELD(Remark, ""), ORM_FIELD(Operation, ""), ORM_FIELD(Status, ""),
          ORM_FIELD(CreateTime, ""));

// Trial permissions whose end date is `endDate` or earlier.
platform::Result<std::vector<CompanyReportPermission>> GetCompanyReportPermissionNeedClose(const std::string& endDate);

// Sets one permission to 关闭; matching no row is no error.
platform::Error CompanyReportPermissionClose(std::int64_t companyReportPermissionId, std::int64_t companyId,
                                             std::int64_t productId);

// Trial and formal permissions of a customer and product running until today (local clock) or later.
platform::Result<std::int64_t> GetCompanyReportPermissionCount(std::int64_t companyId, std::int64_t productId);

// Inserts the record; the value is the new row's id (the record's Id stays as it was).
platform::Result<std::int64_t> AddCompanyReportPermissionLog(CompanyReportPermissionLog& item);

}  // namespace models
