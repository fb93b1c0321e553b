#include "main/run_history.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "main/fatal.h"
#include "platform/peer_text.h"
#include "platform/secrets.h"
#include "platform/text.h"
#include "platform/write_all.h"
#include "tovrel_tools/orm/raw_set.h"
#include "utils/config/config.h"
#include "utils/email/alert_title.h"
#include "utils/email/email.h"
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

// The text a failed claim is known by: on /status, after "task KEY at TIME skipped: " in the lines
// and the alert.
std::string FailedClaimText(const platform::Error& err) {
  return "its run could not be claimed in task_run: " + platform::PeerText(err.text());
}

// The line of a failed claim on standard error and in the task log, and the body of its alert.
std::string FailedClaimLine(std::string_view key, platform::TimePoint fire_time, const platform::Error& err) {
  return platform::Sprintf("task %s at %s skipped: %s", key, platform::FormatDateTime(fire_time),
                           FailedClaimText(err));
}

void ReportFailedClaim(std::string_view key, platform::TimePoint fire_time, const platform::Error& err) {
  const std::string line = FailedClaimLine(key, fire_time, err);
  (void)platform::WriteAll(STDERR_FILENO, platform::secrets::Scrub(line) + "\n");  // nowhere to report a failed write
  utils::FileLog.Info("%s", line);
}

// task_run.error_text is a TEXT column: at most 65,535 bytes, the cut's "… (N bytes)" included.
constexpr std::size_t kErrorTextColumn = 65535;
constexpr std::size_t kCutNoteRoom = 32;  // "… (" , up to 20 digits, " bytes)"

// What error_text gets: no secret, valid UTF-8 (the column refuses anything else), within the column.
std::string ErrorTextForColumn(std::string_view text) {
  return platform::Bounded(platform::ValidUtf8(platform::secrets::Scrub(text)), kErrorTextColumn - kCutNoteRoom);
}

}  // namespace

std::string FailedClaimAlertTitle() { return utils::email::RunModeAlertTitle(";认领任务运行"); }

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
  ReportFailedClaim(key, fire_time, inserted.err);  // whether to mail it is the caller's choice
  return {Claim::kFailed, inserted.err};
}

platform::Error FinishRun(std::string_view key, platform::TimePoint fire_time, const platform::Error& outcome) {
  constexpr std::string_view sql =
      "UPDATE task_run SET end_time = ?, outcome = ?, error_text = ? WHERE task_key = ? AND fire_time = ?";
  auto o = NewOrm();
  return o.Raw(std::string(sql), MillisText(platform::Now()), outcome ? "failed" : "ok",
               ErrorTextForColumn(outcome.text()), key, platform::FormatDateTime(fire_time))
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

platform::cron::RunClaim RunHistoryGate::Claim(const std::string& key, const platform::cron::Task& task,
                                               platform::TimePoint fire_time) {
  using platform::cron::RunClaim;
  const ClaimResult result = ClaimRun(key, task.name(), fire_time);
  if (result.claim == Claim::kClaimed) return {RunClaim::kRun, {}};
  if (result.claim == Claim::kTaken) return {RunClaim::kSkip, {}};
  // Every replica fails alike while the database is down, so each one tells the operator.
  utils::email::SendAlertInBackground(FailedClaimAlertTitle(), FailedClaimLine(key, fire_time, result.err));
  return {RunClaim::kFailed, platform::Error(FailedClaimText(result.err))};
}

void RunHistoryGate::Finished(const std::string& key, const platform::cron::Task&, platform::TimePoint fire_time,
                              const platform::Error& err) {
  if (auto failed = FinishRun(key, fire_time, err)) {
    utils::FileLog.Info("task %s at %s: its end could not be recorded in task_run: %s", key,
                        platform::FormatDateTime(fire_time), platform::PeerText(failed.text()));
  }
}

}  // namespace entry
