// Run history (setting `task_run_history`): each run is claimed by inserting its row in task_run (see
// models/task_run.h), so that of several processes sharing the database only one runs a fire time, and
// the row is closed when the run ends. Here is what the service does around that: the task log and
// standard-error lines, the alert of a claim that fails, and the scheduler's gate.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "models/task_run.h"
#include "platform/cron/scheduler.h"
#include "platform/error.h"
#include "platform/time/clock.h"

namespace entry {

// When `task_run_history` is on: creates the table (a failure is fatal) and puts the gate below in
// front of every run `scheduler` starts. With `catch_up_hours` set, a catch-up pass (below) runs when
// the scheduler starts. Call before the scheduler starts.
void UseRunHistory(platform::cron::Scheduler& scheduler);

// With `no_overlap` set: a due run of a task it names is skipped while an earlier run of that task is
// in progress in this process, with the task-log line "task KEY at TIME skipped: an earlier run is
// still in progress". A key (or name) that is no task's ends the process (status 2). Call before the
// scheduler starts.
void UseNoOverlap(platform::cron::Scheduler& scheduler);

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
// A task under `no_overlap` is not claimed while its latest claim has no end and is younger than
// `no_overlap_hours`. With `catch_up_hours` set, the first claim that succeeds after a failed one
// starts a catch-up pass on `scheduler`. Called from many run threads: the flag is atomic.
class RunHistoryGate final : public platform::cron::RunGate {
 public:
  explicit RunHistoryGate(platform::cron::Scheduler* scheduler = nullptr) : scheduler_(scheduler) {}
  platform::cron::RunClaim Claim(const std::string& key, const platform::cron::Task& task,
                                 platform::TimePoint fire_time) override;
  void Finished(const std::string& key, const platform::cron::Task& task, platform::TimePoint fire_time,
                const platform::Error& err) override;
  // A claim (or a catch-up's read of task_run) failed: the next claim that succeeds catches up.
  void ClaimFailed() { claim_failed_ = true; }

  // Whether a pass may make up `fire_time` of `key`, which this process has already started a run
  // for: only when that run's claim failed. Until its claim is made the fire time has no row, and a
  // pass reading it then would run it a second time.
  bool ClaimOfOursFailed(const std::string& key, platform::TimePoint fire_time);
  // A pass makes `fire_time` of `key` up: whatever its claim becomes decides the next pass.
  void MakingUp(const std::string& key, platform::TimePoint fire_time);
  // Whether a pass has made `fire_time` of `key` up.
  bool MadeUp(const std::string& key, platform::TimePoint fire_time);

 private:
  void claimFailedAt(const std::string& key, platform::TimePoint fire_time);

  platform::cron::Scheduler* const scheduler_;
  std::atomic<bool> claim_failed_ = false;
  std::mutex mu_;  // guards the two maps: per task, the latest fire time only
  std::map<std::string, platform::TimePoint, std::less<>> failed_;
  std::map<std::string, platform::TimePoint, std::less<>> made_up_;
};

// For every task of `scheduler`: its latest fire time of the last `catch_up_hours` hours, when it has
// no row in task_run, is run once now, claimed under that fire time, with the task-log line "catching
// up KEY missed at TIME". A fire time this process is running or claiming (due now, started by the
// scheduler or by an earlier pass) is left to that run unless its claim failed, as `gate` tells.
// false when task_run could not be read for some task.
bool CatchUp(platform::cron::Scheduler& scheduler, RunHistoryGate& gate);

}  // namespace entry
