#include "models/company.h"

#include <string_view>

#include "platform/clock.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {
namespace {

using tovrel_tools::orm::NewOrm;

platform::Result<std::vector<CompanyNeedFreeze>> queryCandidates(std::string_view sql, const std::string& endDate) {
  auto o = NewOrm();
  platform::Result<std::vector<CompanyNeedFreeze>> result;
  result.err = o.Raw(std::string(sql), endDate).QueryRows(result.value).err;
  return result;
}

// The dates of a state change: today and today plus `months`, from one reading of the clock.
struct Period {
  std::string start, end;
};
Period fromToday(int months) {
  const platform::Date today = platform::Today();
  return {platform::FormatDate(today), platform::FormatDate(platform::AddMonths(today, months))};
}

}  // namespace

platform::Result<std::vector<CompanyNeedFreeze>> GetCompanyNeedTryOut(const std::string& endDate) {
  constexpr std::string_view sql =
      "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
      "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='正式' AND b.end_date<=? ";
  return queryCandidates(sql, endDate);
}

platform::Result<std::vector<CompanyNeedFreeze>> GetCompanyNeedFreeze(const std::string& endDate) {
  constexpr std::string_view sql =
      "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
      "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='试用' AND b.end_date<=? ";
  return queryCandidates(sql, endDate);
}

platform::Result<std::vector<CompanyNeedFreeze>> GetCompanyNeedLoss(const std::string& endDate) {
  constexpr std::string_view sql =
      "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
      "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='冻结' AND b.freeze_end_date<=? ";
  return queryCandidates(sql, endDate);
}

platform::Error CompanyTryOut(std::int64_t companyId, std::int64_t productId) {
  constexpr std::string_view productSql =
      "UPDATE company_product SET status='试用',start_date=?,end_date=?,modify_time=NOW() WHERE company_id=? AND "
      "product_id=? ";
  constexpr std::string_view companySql =
      "UPDATE company SET type=2,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? ";
  const auto [s, e] = fromToday(2);
  auto o = NewOrm();
  if (auto err = o.Raw(std::string(productSql), s, e, companyId, productId).Exec().err) return err;
  return o.Raw(std::string(companySql), s, e, companyId).Exec().err;
}

platform::Error CompanyFreeze(std::int64_t companyId, std::int64_t productId) {
  constexpr std::string_view productSql =
      "UPDATE company_product SET status='冻结',freeze_time=NOW(),modify_time=NOW(),start_date=?,end_date=?,"
      "freeze_start_date=?,freeze_end_date=? WHERE company_id=? AND product_id=? ";
  constexpr std::string_view companySql =
      "UPDATE company SET type=3,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? ";
  const auto [s, e] = fromToday(3);
  auto o = NewOrm();
  if (auto err = o.Raw(std::string(productSql), s, e, s, e, companyId, productId).Exec().err) return err;
  return o.Raw(std::string(companySql), s, e, companyId).Exec().err;
}

platform::Error CompanyLoss(std::int64_t companyId, std::int64_t productId) {
  constexpr std::string_view productSql =
      "UPDATE company_product SET status='流失',loss_time=NOW(),modify_time=NOW(),lose_reason='冻结到期系统自动流失' "
      "WHERE company_id=? AND product_id=? ";
  constexpr std::string_view companySql = "UPDATE company SET type=3,last_updated_time=NOW() WHERE company_id=? ";
  auto o = NewOrm();
  if (auto err = o.Raw(std::string(productSql), companyId, productId).Exec().err) return err;
  return o.Raw(std::string(companySql), companyId).Exec().err;
}

}  // namespace models
