// The service's table of scheduled tasks and `Task`, which enters them in the scheduler and starts it.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cron/scheduler.h"
#include "platform/error.h"

namespace services::task {

struct TaskRow {
  const char* key;   // the text the task is entered under
  const char* name;  // the task's own name
  const char* spec;  // exactly as written, trailing blank included
  platform::Error (*function)();
};

// The rows in their order.
const std::vector<TaskRow>& TaskTable();

// The row whose key, or else whose name, is `key_or_name`; nullptr when none.
const TaskRow* FindTask(std::string_view key_or_name, const std::vector<TaskRow>& rows = TaskTable());

// Writes "task start", creates and adds every row's task in order, starts the scheduler and writes
// "task end". A malformed spec is fatal: its message on standard error, exit status 2.
void Task(platform::cron::Scheduler& scheduler, const std::vector<TaskRow>& rows);
// The service's: the table above into the process's scheduler.
void Task();

}  // namespace services::task
