// Keeps task_run from growing for ever (about 1,100 rows a day): once a day the rows whose fire time
// is more than `task_run_keep_days` days old are deleted, a batch at a time, so that no delete holds
// the table's locks long enough to hold up a claim.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/error.h"
#include "platform/time/time_source.h"

namespace entry {

constexpr int kRunCleanupBatch = 1000;

// Deletes the rows whose fire time is before `now` less `keep_days` days, `batch` at a time, each
// batch its own statement, until one deletes fewer than `batch`. The rows deleted, also when a later
// batch failed (the error is then set too).
platform::Result<std::int64_t> RemoveOldRuns(platform::TimePoint now, int keep_days, int batch = kRunCleanupBatch);

// RemoveOldRuns on `time` as soon as it is made and every 24 hours after, with a task-log line when
// rows went or the delete failed; `keep_days` 0 deletes nothing. The destructor stops it (waiting for a batch in
// progress).
class RunHistoryCleanup {
 public:
  RunHistoryCleanup(std::shared_ptr<platform::TimeSource> time, int keep_days);
  ~RunHistoryCleanup();
  RunHistoryCleanup(const RunHistoryCleanup&) = delete;
  RunHistoryCleanup& operator=(const RunHistoryCleanup&) = delete;

 private:
  void loop();
  void cleanOnce();

  const std::shared_ptr<platform::TimeSource> time_;
  const int keep_days_;
  const std::unique_ptr<platform::Waiter> waiter_;
  std::mutex mu_;  // guards stop_
  bool stop_ = false;
  std::thread thread_;
};

// The service's clean-up on the process's time: started when task_run_history is on and
// task_run_keep_days is not 0, and kept until the process ends. Call after UseRunHistory.
void StartRunHistoryCleanup();

}  // namespace entry
