/*
 * Runs state changes of customer products through one shared routine, with a constant table for
 * each change supplying the query, the change call and the texts that differ. A run fetches its
 * candidates once, passes over those with approval requests counted against them, changes the
 * others in list order and writes an operation record after each change. The first error from the
 * query, an approval count or a change ends the run, is mailed and goes back to the caller.
 * Changes made before that point are not undone here. A record that cannot be inserted is mailed
 * separately and does not end the run.
 */
#include "services/company_lifecycle.h"

#include <vector>

#include "models/company.h"
#include "models/company_approval.h"
#include "models/company_operation_record.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "utils/config/config.h"
#include "utils/email/alert_title.h"
#include "utils/email/email.h"
#include "utils/file_log.h"

namespace services {
namespace {

using CandidateQuery = platform::Result<std::vector<models::CompanyNeedFreeze>> (*)(const std::string&);
using StateChange = platform::Error (*)(std::int64_t, std::int64_t);

// What sets the three transitions apart; everything else about a run is shared.
struct Transition {
  CandidateQuery candidates;
  // Called with the company id first and the product id second; both are std::int64_t, so a
  // swapped pair would still compile.
  StateChange change;
  bool lineBeforeApprovalTest;  // the candidate's console line: for every candidate, or only unheld ones
  const char* remark;
  const char* operation;
  const char* newState;      // approval content and approver name of the record
  const char* queryErrLine;  // console: followed directly by the error text
  const char* queryErrLog;   // task log format, the error text its argument
  const char* changeErrLog;  // task log format; null: the error text alone
  const char* alertPrefix;
};

// The only transition that prints unheld candidates alone. The printed number is the list index,
// so with candidates 0, 1 and 2 of which 1 is held, this one shows 0 and 2, while the other two
// show 0, 1 and 2.
const Transition kTryOut{
    .candidates = models::GetCompanyNeedTryOut,
    .change = models::CompanyTryOut,
    .lineBeforeApprovalTest = false,
    .remark = "正式转试用",
    .operation = "try_out",
    .newState = "试用",
    .queryErrLine = "GetCompanyNeedTryOut Err:",
    .queryErrLog = "GetCompanyNeedTryOut Err:%s",
    .changeErrLog = nullptr,
    .alertPrefix = "正式客户自动试用->合同到期未续约转试用 ErrMsg:",
};

const Transition kFreeze{
    .candidates = models::GetCompanyNeedFreeze,
    .change = models::CompanyFreeze,
    .lineBeforeApprovalTest = true,
    .remark = "试用转冻结",
    .operation = "freeze",
    .newState = "冻结",
    .queryErrLine = "GetCompanyNeedFreeze Err:",
    .queryErrLog = "GetCompanyNeedFreeze Err:%s",
    .changeErrLog = "CompanyFreeze Err:%s",
    .alertPrefix = "试用两个月结束后，进入冻结 ErrMsg:",
};

const Transition kLoss{
    .candidates = models::GetCompanyNeedLoss,
    .change = models::CompanyLoss,
    .lineBeforeApprovalTest = true,
    .remark = "冻结转流失",
    .operation = "loss",
    .newState = "流失",
    .queryErrLine = "GetCompanyNeedLoss Err:",
    .queryErrLog = "GetCompanyNeedLoss Err:%s",
    .changeErrLog = "CompanyLoss Err:%s",
    .alertPrefix = "自动流失->冻结超3个月未处理 ErrMsg:",
};

// Changes one candidate and writes its record; an error stops the run.
platform::Error changeCandidate(const Transition& t, int k, const models::CompanyNeedFreeze& item) {
  if (t.lineBeforeApprovalTest) platform::ConsoleLine(k, item.CompanyId);
  // A failed count ends the run as a failed change does, since without it nothing tells whether
  // this candidate may be changed. It gets no task log line here; the mail sent by runTransition
  // carries its text.
  auto approvals = models::GetCompanyApprovalCount(item.CompanyId, item.ProductId);
  if (approvals.err) return approvals.err;
  if (approvals.value > 0) return {};  // held back until the request is decided
  if (!t.lineBeforeApprovalTest) platform::ConsoleLine(k, item.CompanyId);

  if (auto err = t.change(item.CompanyId, item.ProductId)) {
    if (t.changeErrLog) {
      utils::FileLog.Info(t.changeErrLog, err.text());
    } else {
      utils::FileLog.Info(err.text());
    }
    return err;
  }
  // The configured administrator stands as both the acting user and the approver. item.Status was
  // read by the candidate query, before the change, so the record pairs the earlier status with
  // the new state.
  const int adminId = utils::config::AdminId;
  // The record reports its own failure; the transition itself has been made.
  (void)AddCompanyOperationRecord(item.CompanyId, adminId, item.ProductId, adminId, item.CompanyName, item.ProductName,
                                  utils::config::RealName, t.remark, t.operation, t.newState, t.newState, "",
                                  item.Status);
  return {};
}

platform::Error runTransition(const Transition& t) {
  platform::Error err;
  // A run at 00:05 on 2 March passes 1 March, the last day that has fully ended. An empty list
  // leaves err unset, so the run succeeds without a mail.
  auto list = t.candidates(platform::Yesterday());
  if (list.err) {
    err = list.err;
    platform::ConsoleLine(t.queryErrLine + err.text());
    utils::FileLog.Info(t.queryErrLog, err.text());
  } else {
    for (std::size_t k = 0; k < list.value.size(); ++k) {
      err = changeCandidate(t, static_cast<int>(k), list.value[k]);
      // If index 2 of five fails, 0 and 1 keep their new state and 3 and 4 are not tried in this
      // run.
      if (err) break;
    }
  }
  if (err) utils::email::SendAlertInBackground(utils::email::TransitionAlertTitle(), t.alertPrefix + err.text());
  return err;
}

}  // namespace

platform::Error CompanyTryOut() { return runTransition(kTryOut); }
platform::Error CompanyFreeze() { return runTransition(kFreeze); }
platform::Error CompanyLoss() { return runTransition(kLoss); }

// The ids share one type and so do the texts, so the compiler cannot catch arguments in the wrong
// order; note that the product id sits between the two user ids.
platform::Error AddCompanyOperationRecord(std::int64_t companyId, std::int64_t sysUserId, std::int64_t productId,
                                          std::int64_t approveAdminId, const std::string& companyName,
                                          const std::string& productName, const std::string& sysUserRealName,
                                          const std::string& remark, const std::string& operation,
                                          const std::string& approveContent, const std::string& approveUserRealName,
                                          const std::string& approveRemark, const std::string& status) {
  models::CompanyOperationRecord record;
  record.CompanyId = companyId;
  record.CompanyName = companyName;
  record.SysUserId = sysUserId;
  record.SysRealName = sysUserRealName;
  record.Remark = remark;
  record.Operation = operation;
  record.CreateTime = platform::Now();
  record.ProductId = productId;
  record.ProductName = productName;
  record.ApproveUserId = approveAdminId;
  record.ApproveRealName = approveUserRealName;
  record.ApproveContent = approveContent;
  record.ApproveRemark = approveRemark;
  record.Status = status;
  auto inserted = models::AddCompanyOperationRecord(record);
  // Mailing here is what lets changeCandidate drop the returned error; a caller that mailed it as
  // well would report the same failure twice.
  if (inserted.err) {
    utils::email::SendAlertInBackground(utils::email::RunModeAlertTitle(),
                                        "services:AddCompanyOperationRecord;Err" + inserted.err.text());
  }
  return inserted.err;
}

}  // namespace services
