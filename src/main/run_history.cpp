#include "main/run_history.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "main/fatal.h"
#include "platform/secrets.h"
#include "platform/text.h"
#include "platform/write_all.h"
#include "tovrel_tools/orm/raw_set.h"
#include "utils/config/config.h"
#include "utils/file_log.h"

namespace entry {
namespace {

using tovrel_tools::orm::NewOrm;

// The time with milliseconds, as the DATETIME(3) columns hold it.
std::string MillisText(platform::TimePoint t) {
  const auto lt = platform::ToLocal(t);
  char ms[8];
  std::snprintf(ms, sizeof ms, ".%03d", lt.millisecond);
  return platform::FormatDateTime(t) + ms;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

bool IsDuplicateKey(const platform::Error& err) { return err.text().starts_with("Error 1062 "); }

void ReportFailedClaim(std::string_view key, platform::TimePoint fire_time, const platform::Error& err) {
  const std::string line = platform::Sprintf("task %s at %s skipped: its run could not be claimed in task_run: %s",
                                             key, platform::FormatDateTime(fire_time), err.text());
  (void)platform::WriteAll(STDERR_FILENO, platform::secrets::Scrub(line) + "\n");  // nowhere to report a failed write
  utils::FileLog.Info("%s", line);
}

}  // namespace

platform::Error EnsureRunHistoryTable() {
  constexpr std::string_view sql =
      "CREATE TABLE IF NOT EXISTS task_run ( id BIGINT NOT NULL AUTO_INCREMENT, task_key VARCHAR(191) NOT NULL, "
      "task_name VARCHAR(191) NOT NULL, fire_time DATETIME NOT NULL, start_time DATETIME(3) NOT NULL, "
      "end_time DATETIME(3) NULL, outcome VARCHAR(16) NULL, error_text TEXT NULL, host VARCHAR(255) NOT NULL, "
      "pid INT NOT NULL, PRIMARY KEY (id), UNIQUE KEY uk_task_fire (task_key, fire_time), KEY idx_fire_time "
      "(fire_time) ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci";
  auto o = NewOrm();
  return o.Raw(std::string(sql)).Exec().err;
}

void UseRunHistory(platform::cron::Scheduler& scheduler) {
  if (!utils::config::TaskRunHistory) return;
  if (auto err = EnsureRunHistoryTable()) Fatal("task_run_history: cannot create the table task_run: " + err.text());
  scheduler.SetRunGate(std::make_shared<RunHistoryGate>());
}

ClaimResult ClaimRun(std::string_view key, std::string_view name, platform::TimePoint fire_time) {
  constexpr std::string_view sql =
      "INSERT INTO task_run (task_key, task_name, fire_time, start_time, host, pid) VALUES (?, ?, ?, ?, ?, ?)";
  auto o = NewOrm();
  const auto inserted = o.Raw(std::string(sql), key, name, platform::FormatDateTime(fire_time),
                              MillisText(platform::Now()), HostName(), static_cast<int64_t>(getpid()))
                            .Exec();
  if (!inserted.err) return {Claim::kClaimed, {}};
  if (IsDuplicateKey(inserted.err)) {
    utils::FileLog.Info("task %s at %s skipped: another process has run it", key, platform::FormatDateTime(fire_time));
    return {Claim::kTaken, {}};
  }
  ReportFailedClaim(key, fire_time, inserted.err);
  return {Claim::kFailed, inserted.err};
}

platform::Error FinishRun(std::string_view key, platform::TimePoint fire_time, const platform::Error& outcome) {
  constexpr std::string_view sql =
      "UPDATE task_run SET end_time = ?, outcome = ?, error_text = ? WHERE task_key = ? AND fire_time = ?";
  auto o = NewOrm();
  return o.Raw(std::string(sql), MillisText(platform::Now()), outcome ? "failed" : "ok",
               platform::secrets::Scrub(outcome.text()), key, platform::FormatDateTime(fire_time))
      .Exec()
      .err;
}

platform::Result<std::vector<TaskRun>> LatestRuns(std::string_view key, int limit) {
  constexpr std::string_view sql =
      "SELECT task_key, CAST(fire_time AS CHAR) AS fire_time, CAST(start_time AS CHAR) AS start_time, "
      "IFNULL(TIMESTAMPDIFF(MICROSECOND, start_time, end_time) DIV 1000, -1) AS duration_ms, "
      "IFNULL(outcome, '') AS outcome, IFNULL(error_text, '') AS error_text FROM task_run "
      "WHERE (? = '' OR task_key = ?) ORDER BY fire_time DESC, id DESC LIMIT ?";
  auto o = NewOrm();
  platform::Result<std::vector<TaskRun>> result;
  result.err = o.Raw(std::string(sql), key, key, static_cast<int64_t>(limit)).QueryRows(result.value).err;
  return result;
}

bool RunHistoryGate::Claim(const std::string& key, const platform::cron::Task& task, platform::TimePoint fire_time) {
  return ClaimRun(key, task.name(), fire_time).claim == Claim::kClaimed;
}

void RunHistoryGate::Finished(const std::string& key, const platform::cron::Task&, platform::TimePoint fire_time,
                              const platform::Error& err) {
  if (auto failed = FinishRun(key, fire_time, err)) {
    utils::FileLog.Info("task %s at %s: its end could not be recorded in task_run: %s", key,
                        platform::FormatDateTime(fire_time), failed.text());
  }
}

}  // namespace entry
