/*
 * Builds a snapshot of the scheduler's tasks by taking the keys first and then looking up each
 * one, so the list follows the order of Keys() and is shorter when a lookup finds nothing.
 */
#include "main/task_states.h"

namespace entry {

std::vector<TaskState> ReadTaskStates(const platform::cron::Scheduler& scheduler) {
  std::vector<TaskState> states;
  for (const std::string& key : scheduler.Keys()) {
    // The result is tested before use, since the key may no longer lead to a task.
    const auto task = scheduler.Find(key);
    if (!task) continue;  // replaced between the two reads
    states.push_back(TaskState{.key = key,
                               .name = task->name(),
                               .spec = task->spec(),
                               .previous_run = task->previous(),
                               .next_run = task->next(),
                               .runs_started = 0,
                               .runs_failed = 0,
                               .errors = task->errors(),
                               .last_success = std::nullopt});
  }
  return states;
}

}  // namespace entry
