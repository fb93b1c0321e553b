// Run history (setting `task_run_history`): each run is claimed by inserting its row in task_run (see
// models/task_run.h), so that of several processes sharing the database only one runs a fire time, and
// the row is closed when the run ends. Here is what the service does around that: the task log and
// standard-error lines, the alert of a claim that fails, and the scheduler's gate.
#pragma once

#include <string>
#include <string_view>

#include "models/task_run.h"
#include "platform/cron/scheduler.h"
#include "platform/error.h"
#include "platform/time/clock.h"

namespace entry {

// When `task_run_history` is on: creates the table (a failure is fatal) and puts the gate below in
// front of every run `scheduler` starts. Call before the scheduler starts.
void UseRunHistory(platform::cron::Scheduler& scheduler);

enum class Claim { kClaimed, kTaken };

// Inserts the run's row. kTaken: another process (or an earlier start) holds that fire time; an error:
// the insert failed for another reason. Both write their line to the task log, and the error one on
// standard error too.
platform::Result<Claim> ClaimRun(std::string_view key, std::string_view name, platform::TimePoint fire_time);

// Records the end of a claimed run; its error text passes the secret scrub first and is stored as
// valid UTF-8, cut to fit the column.
platform::Error FinishRun(std::string_view key, platform::TimePoint fire_time, const platform::Error& outcome);

// history_command.h names the record unqualified.
using models::TaskRun;

// Title of the alert of a scheduled run that could not be claimed: "Orvane-task失败提醒" + run mode +
// ";认领任务运行", as the other alerts are titled.
std::string FailedClaimAlertTitle();

// The scheduler's gate over the table: claims before each scheduled run, records its end. A claim
// that fails makes a failed run whose error is "its run could not be claimed in task_run: " and the
// database's error, and sends an alert mail (body "task KEY at FIRE TIME skipped: " and that text).
class RunHistoryGate final : public platform::cron::RunGate {
 public:
  platform::cron::RunClaim Claim(const std::string& key, const platform::cron::Task& task,
                                 platform::TimePoint fire_time) override;
  void Finished(const std::string& key, const platform::cron::Task& task, platform::TimePoint fire_time,
                const platform::Error& err) override;
};

}  // namespace entry
