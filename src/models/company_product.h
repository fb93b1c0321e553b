// Customer products (table company_product): one contract per customer and product.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

// The table also holds freeze_start_date and freeze_end_date, which only the statements touch.
struct CompanyProduct {
  std::int64_t CompanyProductId = 0;      // 客户产品id
  std::int64_t CompanyId = 0;             // 客户id
  std::int64_t ProductId = 0;             // 产品id
  std::string ProductName;                // 产品名称
  std::string CompanyName;                // 客户名称
  std::string Source;                     // 来源
  std::string Reasons;                    // 新增理由
  std::string Status;                     // 客户状态: 正式, 试用, 冻结, 流失
  std::int64_t IndustryId = 0;            // 行业id
  std::string IndustryName;               // 行业名称
  std::int64_t SellerId = 0;              // 销售id
  std::string SellerName;                 // 销售名称
  std::int64_t GroupId = 0;               // 销售分组id
  std::int64_t DepartmentId = 0;          // 销售部门id
  std::int64_t IsSuspend = 0;             // 1:暂停,0:启用
  tovrel_tools::orm::Time SuspendTime{};  // 暂停启用时间
  std::string ApproveStatus;              // 审批状态:'审批中','通过','驳回'
  tovrel_tools::orm::Time FreezeTime{};   // 冻结时间
  std::string Remark;                     // 备注信息
  tovrel_tools::orm::Time CreateTime{};   // 创建时间
  tovrel_tools::orm::Time ModifyTime{};   // 修改时间
  std::string StartDate;                  // 开始日期
  std::string EndDate;                    // 结束日期
  std::string LoseReason;                 // 流失原因
  tovrel_tools::orm::Time LossTime{};     // 流失时间
  std::string CompanyType;                // 客户类型
};
ORM_MODEL(CompanyProduct, ORM_FIELD(CompanyProductId, "column(company_product_id);pk"), ORM_FIELD(CompanyId, ""),
          ORM_FIELD(ProductId, ""), ORM_FIELD(ProductName, ""), ORM_FIELD(CompanyName, ""), ORM_FIELD(Source, ""),
          ORM_FIELD(Reasons, ""), ORM_FIELD(Status, ""), ORM_FIELD(IndustryId, ""), ORM_FIELD(IndustryName, ""),
          ORM_FIELD(SellerId, ""), ORM_FIELD(SellerName, ""), ORM_FIELD(GroupId, ""), ORM_FIELD(DepartmentId, ""),
          ORM_FIELD(IsSuspend, ""), ORM_FIELD(SuspendTime, ""), ORM_FIELD(ApproveStatus, ""), ORM_FIELD(FreezeTime, ""),
          ORM_FIELD(Remark, ""), ORM_FIELD(CreateTime, ""), ORM_FIELD(ModifyTime, ""), ORM_FIELD(StartDate, ""),
          ORM_FIELD(EndDate, ""), ORM_FIELD(LoseReason, ""), ORM_FIELD(LossTime, ""), ORM_FIELD(CompanyType, ""));

// The product of one customer; the no-row error when there is none.
platform::Result<CompanyProduct> GetCompanyProduct(std::int64_t companyId, std::int64_t productId);

// A seller's formal and trial products ending exactly on `endDate`; only EndDate, CompanyName (the
// customer's name), Status, SellerId and SellerName are filled.
platform::Result<std::vector<CompanyProduct>> GetRemindCompany(std::int64_t sellerId, const std::string& endDate);

}  // namespace models
