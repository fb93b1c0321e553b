// `orvane-task schedule`: each task of the table with its next run times, as the scheduler reckons them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "services/task/task.h"

namespace entry {

// One line per row (key, name, quoted spec), then its next `count` run times, one per indented line,
// or "  none" when it has no next run time.
void PrintSchedule(std::ostream& out, const std::vector<services::task::TaskRow>& rows, platform::TimePoint from,
                   int count);

// `args` are the words after "schedule": [--from "YYYY-MM-DD HH:MM:SS"] [--count N]. Returns the
// exit status: 0, or 2 for bad arguments (with a message on `err`).
int ScheduleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const std::vector<services::task::TaskRow>& rows = services::task::TaskTable());

}  // namespace entry
