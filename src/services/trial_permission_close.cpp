/*
 * Closes trial permissions that are due, then freezes a customer's product once no other
 * permission keeps it going. The nightly task works through the list in its own thread and gathers
 * the customer and product pairs it closed something for. Each pair then gets a background check,
 * which counts the remaining permissions, freezes the product and records the operation. Failures
 * past the first query go to the task log or an alert mail, not to the task's result.
 */
#include "services/trial_permission_close.h"

#include <map>

#include "models/company.h"
#include "models/company_approval.h"
#include "models/company_product.h"
#include "platform/background/background.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "services/company_lifecycle.h"
#include "utils/config/config.h"
#include "utils/email/alert_title.h"
#include "utils/email/email.h"
#include "utils/file_log.h"

namespace services {
namespace {

namespace email = utils::email;

constexpr const char* kFreezeCheckErr = "services:queryAndFreezeCompanyProduct;Err";

// Closes one expired trial permission and logs it; false when it stays open.
bool closePermission(const models::CompanyReportPermission& p) {
  // A failed count is treated like an approval on file: in doubt the permission stays open. It
  // must come before the close, which does not look at approvals here.
  auto approvals = models::GetCompanyApprovalCount(p.CompanyId, p.ProductId);
  if (approvals.err || approvals.value > 0) return false;  // tried again next night
  if (auto err = models::CompanyReportPermissionClose(p.CompanyReportPermissionId, p.CompanyId, p.ProductId)) {
    utils::FileLog.Info("CompanyReportPermissionClose Err:%s", err.text());
    return false;
  }
  // The log entry reports its own failure; the permission is closed all the same.
  (void)AddCompanyReportPermissionLog(p.CompanyReportPermissionId, p.CompanyId, p.ProductId, utils::config::AdminId,
                                      p.ProductName, utils::config::RealName, "试用转关闭", "close", p.Status);
  // True means the close itself succeeded, which is what entitles the pair to a freeze check.
  return true;
}

}  // namespace

// Returns an error only when the list cannot be read. One permission that stays open does not stop
// the rest.
platform::Error CompanyReportPermissionClose() {
  platform::ConsoleLine("开始进入产品试用权限  ->  产品权限关闭");
  auto list = models::GetCompanyReportPermissionNeedClose(platform::Yesterday());
  if (list.err) {
    utils::FileLog.Info("GetCompanyReportPermissionNeedClose Err:%s", list.err.text());
    return list.err;
  }
  // One freeze check per customer and product, for the first of its permissions closed in this run.
  std::map<std::string, models::CompanyReportPermission> closedPairs;
  for (const auto& permission : list.value) {
    // A permission left open adds no pair; its product is checked only if another of its
    // permissions was closed.
    if (!closePermission(permission)) continue;
    // try_emplace keeps the first entry and ignores later ones. Customer 12 with product 1 gives
    // "12_1", and the underscore keeps it apart from customer 1 with product 21, "1_21".
    closedPairs.try_emplace(platform::Sprintf("%v_%v", permission.CompanyId, permission.ProductId), permission);
  }
  // Started only after the loop, so that each check counts permissions with all of this run's
  // closings done. Inside the loop, a check could still count a sibling about to be closed and
  // leave the product unfrozen. The lambda holds its own copy because the map is gone once this
  // function returns.
  for (const auto& pair : closedPairs) {
    platform::background::Start([permission = pair.second] { queryAndFreezeCompanyProduct(permission); });
  }
  return {};
}

// Uses only the customer and product ids of the permission, so any permission of the pair would
// serve. Each step runs only if the one before it succeeded.
void queryAndFreezeCompanyProduct(const models::CompanyReportPermission& companyReportPermission) {
  const auto& p = companyReportPermission;
  auto running = models::GetCompanyReportPermissionCount(p.CompanyId, p.ProductId);
  if (running.err) {
    utils::FileLog.Info("CompanyReportPermissionClose query other permission Err:%s", running.err.text());
    return;
  }
  if (running.value > 0) return;  // the product goes on under its other permissions

  if (auto err = models::CompanyFreeze(p.CompanyId, p.ProductId)) {
    email::SendAlertInBackground(email::RunModeAlertTitle(";冻结该用户产品"), kFreezeCheckErr + err.text());
    return;
  }
  // Supplies the names and status for the operation record. If this read fails the freeze stands,
  // without a record.
  auto product = models::GetCompanyProduct(p.CompanyId, p.ProductId);
  if (product.err) {
    email::SendAlertInBackground(email::RunModeAlertTitle(";查询用户产品信息"), kFreezeCheckErr + product.err.text());
    return;
  }
  const auto& cp = product.value;
  const int adminId = utils::config::AdminId;
  const std::string& realName = utils::config::RealName;
  if (auto err = AddCompanyOperationRecord(p.CompanyId, adminId, p.ProductId, adminId, cp.CompanyName, cp.ProductName,
                                           realName, "试用转冻结", "freeze", "冻结", realName, "", cp.Status)) {
    email::SendAlertInBackground(email::RunModeAlertTitle(";添加冻结操作日志"), kFreezeCheckErr + err.text());
  }
}

// Fills a log record with the current time and inserts it. A failed insert is both mailed as an
// alert and returned, so a caller may ignore the result, as closePermission does.
platform::Error AddCompanyReportPermissionLog(std::int64_t companyReportPermissionId, std::int64_t companyId,
                                              std::int64_t productId, std::int64_t sysUserId,
                                              const std::string& productName, const std::string& sysUserName,
                                              const std::string& remark, const std::string& operation,
                                              const std::string& status) {
  models::CompanyReportPermissionLog record;
  record.CompanyReportPermissionId = companyReportPermissionId;
  record.CompanyId = companyId;
  record.ProductId = productId;
  record.ProductName = productName;
  record.SysUserId = sysUserId;
  record.SysUserName = sysUserName;
  record.Remark = remark;
  record.Operation = operation;
  record.Status = status;
  record.CreateTime = platform::Now();
  auto inserted = models::AddCompanyReportPermissionLog(record);
  if (inserted.err) {
    email::SendAlertInBackground(email::RunModeAlertTitle(),
                                 "services:AddCompanyReportPermissionLog;Err" + inserted.err.text());
  }
  return inserted.err;
}

}  // namespace services
