/*
 * Moves customer products from 正式 to 试用, then to 冻结 and to 流失, in pairs of one query that finds
 * candidates and one change that applies the step. The dates written by one step are what the next
 * query compares: the try-out sets the end_date that the freeze query reads, and the freeze sets
 * the freeze_end_date that the loss query reads. The queries share one helper, and the two changes
 * that set dates share a per-thread cache of date texts.
 */
#include "models/company.h"

#include <string_view>

#include "models/statement.h"
#include "platform/time/clock.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {
namespace {

using tovrel_tools::orm::NewOrm;

// Runs one of the three candidate statements; `sql` must have exactly one placeholder, for the
// cut-off date, and select columns that fit CompanyNeedFreeze. Rows read before a failure are not
// returned.
platform::Result<std::vector<CompanyNeedFreeze>> queryCandidates(std::string_view sql, const std::string& endDate) {
  auto o = NewOrm();
  std::vector<CompanyNeedFreeze> rows;
  if (auto err = o.Raw(std::string(sql), endDate).QueryRows(rows).err) return {{}, err};
  return {std::move(rows), {}};
}

// The dates of a state change: today and today plus `months`, from one reading of the clock.
struct Period {
  std::string start, end;
};
// A run changes thousands of candidates on one day: the texts are made again only when the day (or
// the length of the period) differs from the last change made on this thread.
Period fromToday(int months) {
  // `months` starts at -1, which neither caller passes, so the first call on a thread fills the
  // texts. Callers get a copy, so a later refill cannot change dates already in use.
  struct Last {
    platform::Date day;
    int months = -1;
    Period texts;
  };
  // One cache per thread needs no lock.
  thread_local Last last;
  const platform::Date today = platform::Today();
  // Both parts of the key count: a try-out (2) followed by a freeze (3) on the same day must not
  // reuse the shorter period. On 10 March, 2 gives 10 March and 10 May, while 3 ends on 10 June.
  if (last.months != months || last.day != today) {
    last.texts = {platform::FormatDate(today), platform::FormatDate(platform::AddMonths(today, months))};
    last.day = today;
    last.months = months;
  }
  return last.texts;
}

}  // namespace

// The cut-off day itself is included. A NULL end_date never matches, and the inner join leaves out
// products without a company row.
constexpr Statement kGetCompanyNeedTryOut{
    "GetCompanyNeedTryOut", "default",
    "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
    "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='正式' AND b.end_date<=? "};
platform::Result<std::vector<CompanyNeedFreeze>> GetCompanyNeedTryOut(const std::string& endDate) {
  return queryCandidates(kGetCompanyNeedTryOut.sql, endDate);
}

constexpr Statement kGetCompanyNeedFreeze{
    "GetCompanyNeedFreeze", "default",
    "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
    "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='试用' AND b.end_date<=? "};
platform::Result<std::vector<CompanyNeedFreeze>> GetCompanyNeedFreeze(const std::string& endDate) {
  return queryCandidates(kGetCompanyNeedFreeze.sql, endDate);
}

// Compares freeze_end_date, not end_date as the other two queries do.
constexpr Statement kGetCompanyNeedLoss{
    "GetCompanyNeedLoss", "default",
    "SELECT a.company_id,b.company_product_id,b.product_id,a.company_name,b.product_name,b.status FROM company AS a "
    "INNER JOIN company_product AS b ON a.company_id=b.company_id WHERE b.status='冻结' AND b.freeze_end_date<=? "};
platform::Result<std::vector<CompanyNeedFreeze>> GetCompanyNeedLoss(const std::string& endDate) {
  return queryCandidates(kGetCompanyNeedLoss.sql, endDate);
}

// Moving end_date forward and changing the status takes the product out of the try-out query and
// makes it a later freeze candidate.
constexpr Statement kCompanyTryOutProduct{
    "CompanyTryOut (product)", "default",
    "UPDATE company_product SET status='试用',start_date=?,end_date=?,modify_time=NOW() WHERE company_id=? AND "
    "product_id=? "};
constexpr Statement kCompanyTryOutCompany{
    "CompanyTryOut (company)", "default",
    "UPDATE company SET type=2,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? "};
platform::Error CompanyTryOut(std::int64_t companyId, std::int64_t productId) {
  // Both updates use this one pair, so product and customer get the same dates even if midnight
  // passes between them.
  const auto [s, e] = fromToday(2);
  auto o = NewOrm();
  if (auto err = o.Raw(std::string(kCompanyTryOutProduct.sql), s, e, companyId, productId).Exec().err) return err;
  return o.Raw(std::string(kCompanyTryOutCompany.sql), s, e, companyId).Exec().err;
}

constexpr Statement kCompanyFreezeProduct{
    "CompanyFreeze (product)", "default",
    "UPDATE company_product SET status='冻结',freeze_time=NOW(),modify_time=NOW(),start_date=?,end_date=?,"
    "freeze_start_date=?,freeze_end_date=? WHERE company_id=? AND product_id=? "};
constexpr Statement kCompanyFreezeCompany{
    "CompanyFreeze (company)", "default",
    "UPDATE company SET type=3,last_updated_time=NOW(),start_date=?,end_date=? WHERE company_id=? "};
platform::Error CompanyFreeze(std::int64_t companyId, std::int64_t productId) {
  const auto [s, e] = fromToday(3);
  auto o = NewOrm();
  // The pair is bound twice, for the contract dates and then the freeze dates: a freeze on 10
  // March writes 10 March and 10 June to both.
  if (auto err = o.Raw(std::string(kCompanyFreezeProduct.sql), s, e, s, e, companyId, productId).Exec().err) return err;
  return o.Raw(std::string(kCompanyFreezeCompany.sql), s, e, companyId).Exec().err;
}

// Leaves all start and end dates as the freeze set them, so no period is computed here.
constexpr Statement kCompanyLossProduct{
    "CompanyLoss (product)", "default",
    "UPDATE company_product SET status='流失',loss_time=NOW(),modify_time=NOW(),lose_reason='冻结到期系统自动流失' "
    "WHERE company_id=? AND product_id=? "};
constexpr Statement kCompanyLossCompany{"CompanyLoss (company)", "default",
                                        "UPDATE company SET type=3,last_updated_time=NOW() WHERE company_id=? "};
platform::Error CompanyLoss(std::int64_t companyId, std::int64_t productId) {
  auto o = NewOrm();
  if (auto err = o.Raw(std::string(kCompanyLossProduct.sql), companyId, productId).Exec().err) return err;
  return o.Raw(std::string(kCompanyLossCompany.sql), companyId).Exec().err;
}

std::span<const Statement> CompanyStatements() {
  // Static storage keeps the array alive behind the returned span. A new statement has to be added
  // here by hand to appear in the list.
  static constexpr Statement kAll[] = {kGetCompanyNeedTryOut, kGetCompanyNeedFreeze, kGetCompanyNeedLoss,
                                       kCompanyTryOutProduct, kCompanyTryOutCompany, kCompanyFreezeProduct,
                                       kCompanyFreezeCompany, kCompanyLossProduct,   kCompanyLossCompany};
  return kAll;
}

}  // namespace models
