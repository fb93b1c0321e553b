// `orvane-task history [KEY] [--limit N]`: the latest runs recorded in task_run, newest first.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "main/run_history.h"

namespace entry {

// A header line, then one tab-separated line per run: key, host, fire time, start, duration, outcome, error.
void PrintHistory(std::ostream& out, const std::vector<TaskRun>& runs);

// The same runs as one JSON array; a run without an end has a null duration.
void PrintHistoryJson(std::ostream& out, const std::vector<TaskRun>& runs);

// `args` are the words after "history": [KEY] [--limit N] [--json]; a KEY (or task name) that no
// task has and no recorded run has is status 2. Returns the exit status: 0; 1 when run history is off or the
// table cannot be read; 2 for bad arguments. Why not 0 is said on standard error.
int HistoryCommand(const std::vector<std::string>& args, const char* argv0, std::ostream& out);

}  // namespace entry
