/*
 * Deletes old rows of task_run in batches, from a thread that belongs to one object. The loop
 * cleans once at its start, then sleeps on the waiter until the next due time or until the
 * destructor wakes it. The stop flag is the only state the two threads change in common, and the
 * mutex guards it.
 */
#include "main/run_history_cleanup.h"

#include <chrono>

#include "models/task_run.h"
#include "platform/base/no_destructor.h"
#include "platform/text/peer_text.h"
#include "platform/time/clock.h"
#include "utils/config/config.h"
#include "utils/file_log.h"

namespace entry {

platform::Result<std::int64_t> RemoveOldRuns(platform::TimePoint now, int keep_days, int batch) {
  const platform::TimePoint before = now - std::chrono::hours(24) * keep_days;
  std::int64_t removed = 0;
  for (;;) {
    const auto deleted = models::DeleteTaskRunsBefore(before, batch);
    if (deleted.err) return {removed, deleted.err};
    removed += deleted.value;
    // With 2,500 old rows and a batch of 1000 the deletes return 1000, 1000 and 500, and the last
    // ends the loop. The batch must be above 0, or no count could be smaller.
    if (deleted.value < batch) return {removed, {}};
  }
}

RunHistoryCleanup::RunHistoryCleanup(std::shared_ptr<platform::TimeSource> time, int keep_days)
    : time_(std::move(time)), keep_days_(keep_days), waiter_(time_->NewWaiter()) {
  // Started last, since the loop uses the other members at once.
  thread_ = std::thread(&RunHistoryCleanup::loop, this);
}

RunHistoryCleanup::~RunHistoryCleanup() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  // The lock is released by now: the loop needs it to see the flag, and joining while holding it
  // would hang.
  waiter_->Wake();
  thread_.join();
}

void RunHistoryCleanup::loop() {
  constexpr auto kDay = std::chrono::hours(24);
  platform::TimePoint next = time_->Now();
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (stop_) return;
    }
    if (const platform::TimePoint now = time_->Now(); now >= next) {
      cleanOnce();
      // A day after this one; after a wall-clock jump (or a long pause) a day from now.
      next += kDay;
      // If a pass due Monday 10:00 runs on Thursday 12:00, the next is Friday 12:00, with no
      // passes for the days between.
      if (next <= now) next = now + kDay;
    }
    waiter_->WaitUntil(next);
  }
}

void RunHistoryCleanup::cleanOnce() {
  if (keep_days_ == 0) return;  // kept for ever
  const auto removed = RemoveOldRuns(time_->Now(), keep_days_);
  if (removed.err) {
    utils::FileLog.Info("task_run: removing the runs older than %d days failed after %d rows: %s", keep_days_,
                        removed.value, platform::PeerText(removed.err.text()));
  } else if (removed.value > 0) {
    utils::FileLog.Info("task_run: removed %d runs older than %d days", removed.value, keep_days_);
  }
}

void StartRunHistoryCleanup() {
  if (!utils::config::TaskRunHistory || utils::config::TaskRunKeepDays == 0) return;
  static platform::NoDestructor<RunHistoryCleanup> cleanup(platform::ProcessTime(), utils::config::TaskRunKeepDays);
}

}  // namespace entry
