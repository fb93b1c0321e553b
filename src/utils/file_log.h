// The task log: every scheduled task writes its progress and failures here, at the information level.
#pragma once

#include <string_view>

#include "platform/filelog/file_logger.h"

namespace utils {

// The logger's configuration: the file ./tovrellog/orvane_task.log, all other settings at their defaults
// (daily, 7 days kept, 10,000,000 lines, 256 MiB, modes 0660 and 0440).
inline constexpr std::string_view kFileLogConfig = "{\"filename\":\"./tovrellog/orvane_task.log\"}";

// The process's task log. It lives until the process ends (never destroyed, so that task threads still
// running at exit can write safely); until InitFileLog has run it drops every line.
extern platform::filelog::FileLogger& FileLog;

// Opens the task log at start-up; a failure is reported on standard error and start-up continues.
void InitFileLog();

}  // namespace utils
