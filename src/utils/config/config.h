// The system's program-wide values and settings, read once from the run-mode section of the
// configuration file during initialisation and only read afterwards (no locking needed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/config/ini_file.h"
#include "platform/error.h"

namespace utils::config {

extern std::string& RunMode;
extern std::string& MYSQL_URL;
extern std::string& MYSQL_URL_RDDP;
extern std::string& MYSQL_URL_EDB;
extern std::string& WxAppId;
extern std::string& WxAppSecret;
extern std::string& TemplateId;
extern std::string& RemindTemplateId;
extern int AdminId;
extern std::string& RealName;

// Our own settings of the run-mode section, each off (or at its default) when missing.
// `shutdown_grace_seconds`: how long a termination signal waits for runs in progress; 0 ends at once.
extern int ShutdownGraceSeconds;
// `task_run_history`: runs are claimed and recorded in the table task_run of `default`.
extern bool TaskRunHistory;
// `task_run_keep_days`: with run history on, rows of task_run whose fire time is more days old are
// removed once a day; 0 keeps them all.
extern int TaskRunKeepDays;
// `status_http`: the HTTP server also answers GET /status and GET /metrics.
extern bool StatusHttp;
// `catch_up_hours`: at start, each task's latest fire time of that many hours back that has no row
// in task_run is run once; 0 (the default) makes nothing up. Needs `task_run_history`.
extern int CatchUpHours;
// `no_overlap`: the task keys (or names) whose due runs are skipped while an earlier run is in
// progress, as written between the commas; `all` for every task. Empty by default: runs overlap.
extern std::vector<std::string>& NoOverlap;
extern bool NoOverlapAll;
// `no_overlap_hours`: with the history on, a claim without an end younger than this holds the task on
// every replica; an older one is taken for a cut-off run. Default 6.
extern int NoOverlapHours;

// Reads `run_mode` (from the framework run mode's section, else the top level) and its section.
// Writes the " 模式" console line. The error text is the whole fatal message,
// "配置文件读取错误 not exist section" when the section is missing; a setting of ours with a value
// it cannot take is an error naming the key and the value (every switch takes true or false in any
// letter case, 1 or 0, or nothing).
// `console_line` false leaves the " 模式" line out, for the commands whose standard output is their own.
platform::Error Init(const platform::config::IniFile& ini, std::string_view framework_run_mode,
                     bool console_line = true);

// Any key of the run-mode section, matched without regard to letter case; "" when missing.
std::string Setting(std::string_view key);

// Every key the service reads from the run-mode section (and the framework's keys that may share it),
// in lower case; any other key there is read by nobody.
const std::vector<std::string_view>& KnownKeys();

// The keys of the run-mode section as read, in lower case.
std::vector<std::string> SectionKeys();

// A setting and the tasks (by task key) that cannot do their work while it is empty.
struct TaskNeed {
  std::string_view key;
  std::vector<std::string_view> tasks;
};
const std::vector<TaskNeed>& TaskNeeds();

}  // namespace utils::config
