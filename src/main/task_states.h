// What the status routes show of each task, read from the scheduler at the moment of a request.
#pragma once

#include <vector>

#include "platform/cron/scheduler.h"

namespace entry {

using TaskState = platform::cron::TaskStatus;

// Every task of `scheduler`'s table, in key order.
inline std::vector<TaskState> ReadTaskStates(const platform::cron::Scheduler& scheduler) {
  return scheduler.Status();
}

}  // namespace entry
