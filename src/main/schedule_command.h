// `orvane-task schedule`: each task of the table with its next run times, as the scheduler reckons them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/time/clock.h"
#include "services/task/task.h"

namespace entry {

// One line per row (key, name, quoted spec), then its next `count` run times, one per indented line
// with the time left from `from` after a tab, and "  none" when it has no further run time.
void PrintSchedule(std::ostream& out, const std::vector<services::task::TaskRow>& rows, platform::TimePoint from,
                   int count);

struct ScheduleArgs {
  platform::TimePoint from;  // platform::Now() unless --from is given
  int count = 1;
  bool sort = false;  // --sort: the tasks ordered by their next run
  bool json = false;  // --json: one JSON object, times with their UTC offset
};

// `args` are the words after "schedule": [--from "YYYY-MM-DD HH:MM:SS"] [--count N] [--sort] [--json]. The error is the
// line the command writes on standard error.
platform::Result<ScheduleArgs> ParseScheduleArgs(const std::vector<std::string>& args);

// Returns the exit status: 0, or 2 for bad arguments (with a message on standard error).
int ScheduleCommand(const std::vector<std::string>& args, std::ostream& out,
                    const std::vector<services::task::TaskRow>& rows = services::task::TaskTable());

}  // namespace entry
