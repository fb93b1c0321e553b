/*
 * Holds the schedule as one constant table and hands it to the cron scheduler at start-up. Each
 * row joins a key, a name and a six-field spec to a plain function; the same rows serve both
 * registration and lookup by text. Registration runs to its end before the scheduler is started.
 */
#include "services/task/task.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/fatal.h"
#include "platform/base/no_destructor.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "services/company_lifecycle.h"
#include "services/company_remind.h"
#include "services/frequency.h"
#include "services/longzhong.h"
#include "services/statistics.h"
#include "services/trial_permission_close.h"

namespace services::task {

// Built on the first call and never destroyed, so references and row pointers stay valid even
// while other threads run at exit. The spec's first field is seconds: "0 10 11-19/1 * * * " fires
// at ten past each hour from 11 to 19.
const std::vector<TaskRow>& TaskTable() {
  // The twelve tasks, in the order they are added to the scheduler.
  static platform::NoDestructor<const std::vector<TaskRow>> rows(std::vector<TaskRow>{
      {"sendEmail", "sendEmail", "0 0 12 * * 0 ", SendEmail},
      {"freeViewerDetail", "freeViewerDetail", "0 0 9 * * 1 ", FreeViewerDetail},
      {"oneMinute", "oneMinute", "0 */1 7-23 * * * ", OneMinute},
      {"getLzProductList", "getLzProductList", "0 0 11-19/1 * * * ", GetLzProductList},
      {"getLzProductDetail", "getLzProductDetail", "0 5 11-19/1 * * * ", GetLzProductDetail},
      {"getLzProductPriceProduct", "getLzProductPriceProduct", "0 5 11-19/1 * * * ", GetLzProductPriceProduct},
      {"getLzProductPriceData", "getLzProductPriceData", "0 10 11-19/1 * * * ", GetLzProductPriceData},
      {"companyTryOut", "companyTryOut", "0 5 0 * * *", CompanyTryOut},
      {"companyFreeze", "companyFreeze", "0 10 0 * * *", CompanyFreeze},
      {"companyLoss", "companyLoss", "0 20 0 * * *", CompanyLoss},
      {"用户产品权限试用-->关闭", "companyReportPermissionClose", "0 30 0 * * *", CompanyReportPermissionClose},
      {"companyRemind", "companyRemind", "0 30 08 * * *", CompanyRemind},
  });
  return *rows;
}

// The result points into `rows`, so it lives no longer than that vector.
const TaskRow* FindTask(std::string_view key_or_name, const std::vector<TaskRow>& rows) {
  for (const auto& row : rows) {
    if (key_or_name == row.key) return &row;
  }
  // Names are tried only after every key has failed, so a key wins over an earlier row's equal
  // name. "companyReportPermissionClose" is found here, as its row has a different key.
  for (const auto& row : rows) {
    if (key_or_name == row.name) return &row;
  }
  return nullptr;
}

void Task(platform::cron::Scheduler& scheduler, const std::vector<TaskRow>& rows) {
  platform::ConsoleLine("task start");
  for (const auto& row : rows) {
    auto task = platform::cron::NewTask(row.name, row.spec, row.function);
    if (task.err) {
      // Other threads are running (the HTTP server): end at once without running destructors.
      platform::FatalExit(task.err.text());
    }
    scheduler.AddTask(row.key, task.value);
  }
  // Started last, so a malformed spec ends the process before this call sets any task going.
  scheduler.Start();
  platform::ConsoleLine("task end");
}

void Task() { Task(platform::cron::DefaultScheduler(), TaskTable()); }

}  // namespace services::task
