/*
 * Finds trial permissions that have run out, closes them one at a time, counts those still running
 * and inserts log rows. Closing and logging are separate calls, so a caller wanting both must make
 * both. The count looks at the status, so it reflects a closure only when called after it.
 */
#include "models/company_report_permission.h"

#include <string_view>

#include "models/statement.h"
#include "platform/time/clock.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

using tovrel_tools::orm::NewOrm;

constexpr Statement kGetCompanyReportPermissionNeedClose{
    "GetCompanyReportPermissionNeedClose", "default",
    "SELECT * FROM company_report_permission WHERE status='试用' AND end_date<=?"};
platform::Result<std::vector<CompanyReportPermission>> GetCompanyReportPermissionNeedClose(const std::string& endDate) {
  auto o = NewOrm();
  std::vector<CompanyReportPermission> rows;
  if (auto err = o.Raw(std::string(kGetCompanyReportPermissionNeedClose.sql), endDate).QueryRows(rows).err) {
    return {{}, err};
  }
  return {std::move(rows), {}};
}

// All three ids must match the same row, or nothing is changed. Neither the status nor the end
// date is checked here, so the choice of permission rests with the caller.
constexpr Statement kCompanyReportPermissionClose{
    "CompanyReportPermissionClose", "default",
    "UPDATE company_report_permission SET status='关闭',modify_time=NOW() WHERE company_report_permission_id = ? "
    "AND company_id= ? AND product_id = ? "};
platform::Error CompanyReportPermissionClose(std::int64_t companyReportPermissionId, std::int64_t companyId,
                                             std::int64_t productId) {
  auto o = NewOrm();
  return o.Raw(std::string(kCompanyReportPermissionClose.sql), companyReportPermissionId, companyId, productId)
      .Exec()
      .err;
}

// The end day still counts as running: a trial ending on 10 March is counted that day, though the
// query above also selects it with 10 March as cut-off. Once closed, it is no longer counted.
constexpr Statement kGetCompanyReportPermissionCount{
    "GetCompanyReportPermissionCount", "default",
    "SELECT COUNT(company_report_permission_id ) AS COUNT FROM company_report_permission WHERE status in "
    "('试用','正式') AND end_date >= ? AND company_id= ? AND product_id = ? "};
platform::Result<std::int64_t> GetCompanyReportPermissionCount(std::int64_t companyId, std::int64_t productId) {
  const std::string today = platform::FormatDate(platform::Today());
  auto o = NewOrm();
  std::int64_t count{};
  // Values bind by position, so the date comes before the two ids. With no matching permission the
  // aggregate still returns a row, holding 0.
  const platform::Error err =
      o.Raw(std::string(kGetCompanyReportPermissionCount.sql), today, companyId, productId).QueryRow(count);
  if (err) return {{}, err};
  return {count, {}};
}

platform::Result<std::int64_t> AddCompanyReportPermissionLog(CompanyReportPermissionLog& item) {
  auto o = NewOrm();
  return o.Insert(item);
}

std::span<const Statement> CompanyReportPermissionStatements() {
  // Holds only the written-out statements; the log insert goes through the ORM and has none to
  // list.
  static constexpr Statement kAll[] = {kGetCompanyReportPermissionNeedClose, kCompanyReportPermissionClose,
                                       kGetCompanyReportPermissionCount};
  return kAll;
}

}  // namespace models
