// Run history in the table task_run of the `default` database (setting `task_run_history`). Each run
// is claimed by inserting its row, whose unique key is (task key, fire time): of several processes
// sharing the database, only the one whose insert succeeds runs that fire time. The row gets its end,
// outcome and error text when the run ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/cron/scheduler.h"
#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace entry {

// Creates task_run when it is missing.
platform::Error EnsureRunHistoryTable();

// When `task_run_history` is on: creates the table (a failure is fatal) and puts the gate below in
// front of every run `scheduler` starts. Call before the scheduler starts.
void UseRunHistory(platform::cron::Scheduler& scheduler);

enum class Claim { kClaimed, kTaken, kFailed };

// Inserts the run's row. kTaken: another process (or an earlier start) holds that fire time; kFailed:
// the insert failed for another reason, given in `err`. Both write their line to the task log, and
// kFailed one on standard error too.
struct ClaimResult {
  Claim claim = Claim::kFailed;
  platform::Error err;
};
ClaimResult ClaimRun(std::string_view key, std::string_view name, platform::TimePoint fire_time);

// Records the end of a claimed run; its error text passes the secret scrub first and is stored as
// valid UTF-8, cut to fit the column.
platform::Error FinishRun(std::string_view key, platform::TimePoint fire_time, const platform::Error& outcome);

// One row of the history as `history` prints it. Times are local texts with milliseconds; a run
// without an end (still going, or cut off) has DurationMs -1 and an empty Outcome.
struct TaskRun {
  std::string TaskKey;
  std::string FireTime;
  std::string StartTime;
  std::int64_t DurationMs = -1;
  std::string Outcome;
  std::string ErrorText;
};
ORM_MODEL(TaskRun,
          ORM_FIELD(TaskKey, "column(task_key)"),
          ORM_FIELD(FireTime, "column(fire_time)"),
          ORM_FIELD(StartTime, "column(start_time)"),
          ORM_FIELD(DurationMs, "column(duration_ms)"),
          ORM_FIELD(Outcome, "column(outcome)"),
          ORM_FIELD(ErrorText, "column(error_text)"));

// The latest `limit` runs, newest fire time first; of one task when `key` is not empty.
platform::Result<std::vector<TaskRun>> LatestRuns(std::string_view key, int limit);

// Title of the alert of a scheduled run that could not be claimed: "Orvane-task失败提醒" + run mode +
// ";认领任务运行", as the other alerts are titled.
std::string FailedClaimAlertTitle();

// The scheduler's gate over the table: claims before each scheduled run, records its end. A claim
// that fails makes a failed run whose error is "its run could not be claimed in task_run: " and the
// database's error, and sends an alert mail (body "task KEY at FIRE TIME skipped: " and that text).
class RunHistoryGate final : public platform::cron::RunGate {
 public:
  platform::cron::RunClaim Claim(const std::string& key, const platform::cron::Task& task, platform::TimePoint fire_time) override;
  void Finished(const std::string& key, const platform::cron::Task& task, platform::TimePoint fire_time,
                const platform::Error& err) override;
};

}  // namespace entry
