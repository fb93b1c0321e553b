// `orvane-task run KEY`: one run of one task on the calling thread, for operators and checks.
#pragma once

#include <string>
#include <vector>

#include "services/task/task.h"

namespace entry {

// Initialises the process, runs the task entered under `key` (or named `key`), waits for the
// background work it started and prints its error text, if any. Returns the exit status: 0 when
// the task returned no error, 1 when it did, 2 when no task has that key.
int RunCommand(const std::string& key, const char* argv0,
               const std::vector<services::task::TaskRow>& rows = services::task::TaskTable());

}  // namespace entry
