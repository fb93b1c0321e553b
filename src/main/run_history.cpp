#include "main/run_history.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/background/background.h"
#include "platform/base/fatal.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"
#include "platform/text/peer_text.h"
#include "platform/text/text.h"
#include "services/task/task.h"
#include "utils/config/config.h"
#include "utils/email/alert_title.h"
#include "utils/email/email.h"
#include "utils/file_log.h"

namespace entry {
namespace {

// The text a failed claim is known by: on /status, after "task KEY at TIME skipped: " in the lines
// and the alert.
std::string failedClaimText(const platform::Error& err) {
  return "its run could not be claimed in task_run: " + platform::PeerText(err.text());
}

// The line of a failed claim on standard error and in the task log, and the body of its alert.
std::string failedClaimLine(std::string_view key, platform::TimePoint fire_time, const platform::Error& err) {
  return platform::Sprintf("task %s at %s skipped: %s", key, platform::FormatDateTime(fire_time), failedClaimText(err));
}

void reportFailedClaim(std::string_view key, platform::TimePoint fire_time, const platform::Error& err) {
  const std::string line = failedClaimLine(key, fire_time, err);
  platform::WriteErrorLine(line);
  utils::FileLog.Info("%s", line);
}

// task_run.error_text is a TEXT column: at most 65,535 bytes, the cut's "… (N bytes)" included.
constexpr std::size_t kErrorTextColumn = 65535;
constexpr std::size_t kCutNoteRoom = 32;  // "… (" , up to 20 digits, " bytes)"

// What error_text gets: no secret, valid UTF-8 (the column refuses anything else), within the column.
std::string errorTextForColumn(std::string_view text) {
  return platform::Bounded(platform::ValidUtf8(platform::secrets::Scrub(text)), kErrorTextColumn - kCutNoteRoom);
}

// The line of a fire time skipped while an earlier run of its task is in progress.
void reportOverlap(std::string_view key, platform::TimePoint fire_time) {
  utils::FileLog.Info("task %s at %s skipped: an earlier run is still in progress", key,
                      platform::FormatDateTime(fire_time));
}

// The task keys of `no_overlap`, a task's name standing for its key; an unknown one is fatal.
platform::cron::OverlapRule overlapRule() {
  platform::cron::OverlapRule rule{.all = utils::config::NoOverlapAll};
  for (const std::string& item : utils::config::NoOverlap) {
    const auto* row = services::task::FindTask(item);
    if (!row) platform::FatalExit("no_overlap wants task keys or all, not \"" + item + "\"");
    rule.keys.insert(row->key);
  }
  return rule;
}

bool overlapHeld(std::string_view key) { return overlapRule().Applies(key); }

void startCatchUp(platform::cron::Scheduler& scheduler, RunHistoryGate& gate) {
  platform::background::Start([&scheduler, &gate] {
    if (!CatchUp(scheduler, gate)) gate.ClaimFailed();
  });
}

// Whether `times` holds `fire_time` for `key`.
bool holds(const std::map<std::string, platform::TimePoint, std::less<>>& times, const std::string& key,
           platform::TimePoint fire_time) {
  const auto it = times.find(key);
  return it != times.end() && it->second == fire_time;
}

}  // namespace

std::string FailedClaimAlertTitle() { return utils::email::RunModeAlertTitle(";认领任务运行"); }

void UseRunHistory(platform::cron::Scheduler& scheduler) {
  if (!utils::config::TaskRunHistory) return;
  if (auto err = models::EnsureTaskRunTable()) {
    platform::FatalExit("task_run_history: cannot create the table task_run: " + err.text());
  }
  auto gate = std::make_shared<RunHistoryGate>(&scheduler);
  scheduler.SetRunGate(gate);
  if (utils::config::CatchUpHours > 0) {
    scheduler.OnStart([&scheduler, gate] { startCatchUp(scheduler, *gate); });
  }
}

void UseNoOverlap(platform::cron::Scheduler& scheduler) {
  if (!utils::config::NoOverlapAll && utils::config::NoOverlap.empty()) return;
  scheduler.SetNoOverlap(overlapRule(), reportOverlap);
}

bool CatchUp(platform::cron::Scheduler& scheduler, RunHistoryGate& gate) {
  const platform::TimePoint now = platform::Now();
  const platform::TimePoint from = now - std::chrono::hours(utils::config::CatchUpHours);
  bool read_all = true;
  for (const std::string& key : scheduler.Keys()) {
    const auto task = scheduler.Find(key);
    if (!task) continue;
    // Only the latest: a backlog of missed runs of one task is made up by one run.
    const auto missed = platform::cron::LatestRun(task->schedule(), from, now);
    if (!missed) continue;
    // Next before previous: the scheduler moves a due fire time from the one to the other, so one of
    // the two reads sees it when it is the scheduler's.
    const auto next = task->next();
    if (next && *next == *missed) continue;  // due now: the scheduler starts it
    const auto previous = task->previous();
    const bool ours = (previous && *previous == *missed) || gate.MadeUp(key, *missed);
    if (ours && !gate.ClaimOfOursFailed(key, *missed)) continue;
    const auto has_row = models::HasTaskRun(key, *missed);
    if (has_row.err) {
      utils::FileLog.Info("task %s: cannot tell whether %s was missed: %s", key, platform::FormatDateTime(*missed),
                          platform::PeerText(has_row.err.text()));
      read_all = false;
      continue;
    }
    if (has_row.value) continue;
    const platform::TimePoint fire_time = *missed;
    gate.MakingUp(key, fire_time);
    // The line only once the claim is ours: of two replicas starting together one makes it up.
    scheduler.StartRunNow(key, fire_time, [key, fire_time] {
      utils::FileLog.Info("catching up %s missed at %s", key, platform::FormatDateTime(fire_time));
    });
  }
  return read_all;
}

platform::Result<Claim> ClaimRun(std::string_view key, std::string_view name, platform::TimePoint fire_time) {
  const auto inserted = models::AddTaskRun(key, name, fire_time, platform::Now());
  if (!inserted) return {Claim::kClaimed, {}};
  if (models::IsDuplicateRun(inserted)) {
    utils::FileLog.Info("task %s at %s skipped: another process has run it", key, platform::FormatDateTime(fire_time));
    return {Claim::kTaken, {}};
  }
  reportFailedClaim(key, fire_time, inserted);  // whether to mail it is the caller's choice
  return {{}, inserted};
}

platform::Error FinishRun(std::string_view key, platform::TimePoint fire_time, const platform::Error& outcome) {
  return models::FinishTaskRun(key, fire_time, platform::Now(), static_cast<bool>(outcome),
                               errorTextForColumn(outcome.text()));
}

platform::cron::RunClaim RunHistoryGate::Claim(const std::string& key, const platform::cron::Task& task,
                                               platform::TimePoint fire_time) {
  using platform::cron::RunClaim;
  if (overlapHeld(key)) {
    const auto since = platform::Now() - std::chrono::hours(utils::config::NoOverlapHours);
    const auto open = models::HasOpenTaskRun(key, since);
    // When the table cannot be read, the claim below fails alike and says so.
    if (!open.err && open.value) {
      reportOverlap(key, fire_time);
      return {RunClaim::kOverlap, {}};
    }
  }
  const auto claim = ClaimRun(key, task.name(), fire_time);
  if (!claim.err) {
    if (claim_failed_.exchange(false) && scheduler_ && utils::config::CatchUpHours > 0) {
      startCatchUp(*scheduler_, *this);
    }
    return {claim.value == Claim::kClaimed ? RunClaim::kRun : RunClaim::kSkip, {}};
  }
  claimFailedAt(key, fire_time);
  claim_failed_ = true;
  // Every replica fails alike while the database is down, so each one tells the operator.
  utils::email::SendAlertInBackground(FailedClaimAlertTitle(), failedClaimLine(key, fire_time, claim.err));
  return {RunClaim::kFailed, platform::Error(failedClaimText(claim.err))};
}

bool RunHistoryGate::ClaimOfOursFailed(const std::string& key, platform::TimePoint fire_time) {
  std::lock_guard lock(mu_);
  return holds(failed_, key, fire_time);
}

void RunHistoryGate::MakingUp(const std::string& key, platform::TimePoint fire_time) {
  std::lock_guard lock(mu_);
  made_up_[key] = fire_time;
  if (holds(failed_, key, fire_time)) failed_.erase(key);
}

bool RunHistoryGate::MadeUp(const std::string& key, platform::TimePoint fire_time) {
  std::lock_guard lock(mu_);
  return holds(made_up_, key, fire_time);
}

void RunHistoryGate::claimFailedAt(const std::string& key, platform::TimePoint fire_time) {
  std::lock_guard lock(mu_);
  auto [it, added] = failed_.try_emplace(key, fire_time);
  // A pass makes up the latest fire time only: an earlier one failing late changes nothing.
  if (!added && it->second < fire_time) it->second = fire_time;
}

void RunHistoryGate::Finished(const std::string& key, const platform::cron::Task&, platform::TimePoint fire_time,
                              const platform::Error& err) {
  if (auto failed = FinishRun(key, fire_time, err)) {
    utils::FileLog.Info("task %s at %s: its end could not be recorded in task_run: %s", key,
                        platform::FormatDateTime(fire_time), platform::PeerText(failed.text()));
  }
}

}  // namespace entry
