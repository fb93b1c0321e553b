// Customers (table company) and the nightly transitions of their products: the three candidate queries
// and the three state changes, each of which writes company_product and then company.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct Company {
  std::int64_t CompanyId = 0;
  std::string CompanyName;         // 客户名称
  std::string CreditCode;          // 社会统一信用码
  std::string CompanyCode;         // 客户编码
  std::int64_t Sort = 0;           // 优先级
  std::int64_t IsFeeCustomer = 0;  // 是否付费用户
  std::string Country;             // 国家编码
  std::int64_t ProvinceId = 0;
  std::int64_t CityId = 0;
  std::string Address;           // 详细地址
  std::int64_t CompanyType = 0;  // 客户标签,1：付费客户，2：试用客户，3：流失客户，4：潜在客户
  std::int64_t Enabled = 0;      // 用户状态
  tovrel_tools::orm::Time CreatedTime{};
  tovrel_tools::orm::Time LastUpdatedTime{};
  std::string Seller;        // 销售员
  std::int64_t SellsId = 0;  // 销售员id
  std::string CompanyBelong;  // 客户所属，ficc：ficc客户，public_offering：公募客户，partner：合作伙伴
  std::string StartDate;      // 合同开始日期
  std::string EndDate;        // 合同结束日期
  std::string LoseReason;     // 流失原因
  std::int64_t LastType = 0;  // 原客户标签
  std::int64_t IsVip = 0;     // 0:普通用户,1:大客户
  tovrel_tools::orm::Time LossTime{};
  std::string FirstStartDate;  // 首次设置为试用客户开始时间
  std::string FirstEndDate;    // 首次设置为试用客户结束时间
  std::int64_t DateType = 0;   // 设置流失类型，1：1个月，2：2个月，3：3个月
};
ORM_MODEL(Company, ORM_FIELD(CompanyId, "pk"), ORM_FIELD(CompanyName, ""), ORM_FIELD(CreditCode, ""),
          ORM_FIELD(CompanyCode, ""), ORM_FIELD(Sort, ""), ORM_FIELD(IsFeeCustomer, ""), ORM_FIELD(Country, ""),
          ORM_FIELD(ProvinceId, ""), ORM_FIELD(CityId, ""), ORM_FIELD(Address, ""),
          ORM_FIELD(CompanyType, "column(type)"), ORM_FIELD(Enabled, ""), ORM_FIELD(CreatedTime, ""),
          ORM_FIELD(LastUpdatedTime, ""), ORM_FIELD(Seller, ""), ORM_FIELD(SellsId, ""), ORM_FIELD(CompanyBelong, ""),
          ORM_FIELD(StartDate, ""), ORM_FIELD(EndDate, ""), ORM_FIELD(LoseReason, ""), ORM_FIELD(LastType, ""),
          ORM_FIELD(IsVip, ""), ORM_FIELD(LossTime, ""), ORM_FIELD(FirstStartDate, ""), ORM_FIELD(FirstEndDate, ""),
          ORM_FIELD(DateType, ""));

// A product of a customer that one of the nightly transitions may change (no table of its own).
struct CompanyNeedFreeze {
  std::int64_t CompanyId = 0;
  std::int64_t CompanyProductId = 0;
  std::int64_t ProductId = 0;
  std::string CompanyName;  // the customer's name, from company
  std::string ProductName;
  std::string Status;  // the product state
};
ORM_MODEL(CompanyNeedFreeze, ORM_FIELD(CompanyId, ""), ORM_FIELD(CompanyProductId, ""), ORM_FIELD(ProductId, ""),
          ORM_FIELD(CompanyName, ""), ORM_FIELD(ProductName, ""), ORM_FIELD(Status, ""));

// Candidates of the transitions, by a year-month-day cut-off: formal and trial products by end_date,
// frozen ones by freeze_end_date.
platform::Result<std::vector<CompanyNeedFreeze>> GetCompanyNeedTryOut(const std::string& endDate);
platform::Result<std::vector<CompanyNeedFreeze>> GetCompanyNeedFreeze(const std::string& endDate);
platform::Result<std::vector<CompanyNeedFreeze>> GetCompanyNeedLoss(const std::string& endDate);

// The state changes; dates come from the local clock. The product is written first, then the customer;
// the two are not atomic, and the customer is not written when the product failed.
platform::Error CompanyTryOut(std::int64_t companyId, std::int64_t productId);  // 试用, two months, type 2
platform::Error CompanyFreeze(std::int64_t companyId, std::int64_t productId);  // 冻结, three months, type 3
platform::Error CompanyLoss(std::int64_t companyId, std::int64_t productId);    // 流失, type 3

}  // namespace models
