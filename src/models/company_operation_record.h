// The operation log of customer products (table company_operation_record): one row per automatic
// state change.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct CompanyOperationRecord {
  std::int64_t Id = 0;
  std::int64_t CompanyId = 0;            // 客户id
  std::string CompanyName;               // 客户名称
  std::int64_t SysUserId = 0;            // 操作者id
  std::string SysRealName;               // 操作者名称
  std::string Remark;                    // 备注
  std::string Operation;                 // 操作: try_out, freeze, loss
  tovrel_tools::orm::Time CreateTime{};  // 操作时间
  std::int64_t ProductId = 0;            // 产品id
  std::string ProductName;               // 产品名称
  std::int64_t ApproveUserId = 0;        // 审批人id
  std::string ApproveRealName;           // 审批人姓名
  std::string ApproveContent;            // 审批人内容
  std::string ApproveRemark;             // 审批人内容
  std::string Status;                    // 状态
};
ORM_MODEL(CompanyOperationRecord, ORM_FIELD(Id, "column(id);pk"), ORM_FIELD(CompanyId, ""), ORM_FIELD(CompanyName, ""),
          ORM_FIELD(SysUserId, ""), ORM_FIELD(SysRealName, ""), ORM_FIELD(Remark, ""), ORM_FIELD(Operation, ""),
          ORM_FIELD(CreateTime, ""), ORM_FIELD(ProductId, ""), ORM_FIELD(ProductName, ""), ORM_FIELD(ApproveUserId, ""),
          ORM_FIELD(ApproveRealName, ""), ORM_FIELD(ApproveContent, ""), ORM_FIELD(ApproveRemark, ""),
          ORM_FIELD(Status, ""));

// Inserts the record; the value is the new row's id (the record's Id stays as it was).
platform::Result<std::int64_t> AddCompanyOperationRecord(CompanyOperationRecord& item);

}  // namespace models
