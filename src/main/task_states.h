// What the status routes show of each task, read from the scheduler at the moment of a request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cron/scheduler.h"

namespace entry {

// The members and their meaning are the scheduler's status row's; the counters stay 0 and the last
// success unknown where the scheduler does not count runs.
struct TaskState {
  std::string key;
  std::string name;
  std::string spec;
  std::optional<platform::TimePoint> previous_run;
  std::optional<platform::TimePoint> next_run;
  uint64_t runs_started = 0;  // since the process started
  uint64_t runs_failed = 0;
  std::vector<platform::cron::TaskError> errors;  // the kept ones, oldest first
  std::optional<platform::TimePoint> last_success;
};

// Every task of `scheduler`'s table, in key order.
std::vector<TaskState> ReadTaskStates(const platform::cron::Scheduler& scheduler);

}  // namespace entry
