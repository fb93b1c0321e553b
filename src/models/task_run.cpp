/*
 * Keeps the run history through single SQL statements, each bound to its values and sent through
 * an ORM handle made for that call. A run is claimed by inserting its row with no end, outcome or
 * error text, and closed by an update that finds the row by task key and fire time. The table must
 * exist before the other calls. Fire times are written and compared through the same formatting,
 * so the text that claims a run also finds it again.
 */
#include "models/task_run.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {
namespace {

using tovrel_tools::orm::NewOrm;

// The time with milliseconds, as the DATETIME(3) columns hold it.
std::string millisText(platform::TimePoint t) {
  // Padded to three digits because the text is a decimal fraction: 7 ms must become ".007", as
  // ".7" would be stored as 700 ms.
  const auto lt = platform::ToLocal(t);
  char ms[8];
  std::snprintf(ms, sizeof ms, ".%03d", lt.millisecond);
  return platform::FormatDateTime(t) + ms;
}

std::string hostName() {
  // Zero-filled and passed one byte short, so the name stays terminated even if gethostname cuts
  // it without writing a terminator.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

}  // namespace

// These are not among the statements `check` prepares: the table exists only where the history is
// on, and the service makes it itself.
constexpr Statement kEnsureTaskRunTable{
    "EnsureTaskRunTable", "default",
    "CREATE TABLE IF NOT EXISTS task_run ( id BIGINT NOT NULL AUTO_INCREMENT, task_key VARCHAR(191) NOT NULL, "
    "task_name VARCHAR(191) NOT NULL, fire_time DATETIME NOT NULL, start_time DATETIME(3) NOT NULL, "
    "end_time DATETIME(3) NULL, outcome VARCHAR(16) NULL, error_text TEXT NULL, host VARCHAR(255) NOT NULL, "
    "pid INT NOT NULL, PRIMARY KEY (id), UNIQUE KEY uk_task_fire (task_key, fire_time), KEY idx_fire_time "
    "(fire_time) ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci"};
// An existing table is left as it is, so a column added to this text does not reach databases that
// already have task_run. The unique key is what makes AddTaskRun a claim; without it two processes
// could both insert the same fire time.
platform::Error EnsureTaskRunTable() {
  auto o = NewOrm();
  return o.Raw(std::string(kEnsureTaskRunTable.sql)).Exec().err;
}

constexpr Statement kAddTaskRun{
    "AddTaskRun", "default",
    "INSERT INTO task_run (task_key, task_name, fire_time, start_time, host, pid) VALUES (?, ?, ?, ?, ?, ?)"};
// The columns end_time, outcome and error_text are not named and stay NULL, which is how the
// queries below recognise a run without an end.
platform::Error AddTaskRun(std::string_view key, std::string_view name, platform::TimePoint fireTime,
                           platform::TimePoint startTime) {
  auto o = NewOrm();
  return o
      .Raw(std::string(kAddTaskRun.sql), key, name, platform::FormatDateTime(fireTime), millisText(startTime),
           hostName(), static_cast<int64_t>(getpid()))
      .Exec()
      .err;
}

// Goes by the text, where 1062 is the server's code for a duplicate key. The error must come here
// unwrapped, since words put before it would defeat the prefix test; the trailing space keeps
// longer numbers from matching.
bool IsDuplicateRun(const platform::Error& err) { return err.text().starts_with("Error 1062 "); }

constexpr Statement kFinishTaskRun{
    "FinishTaskRun", "default",
    "UPDATE task_run SET end_time = ?, outcome = ?, error_text = ? WHERE task_key = ? AND fire_time = ?"};
// The pair in the condition is unique, so at most one row changes. A pair that has no row changes
// nothing and is not reported as an error.
platform::Error FinishTaskRun(std::string_view key, platform::TimePoint fireTime, platform::TimePoint endTime,
                              bool failed, const std::string& errorText) {
  auto o = NewOrm();
  return o
      .Raw(std::string(kFinishTaskRun.sql), millisText(endTime), failed ? "failed" : "ok", errorText, key,
           platform::FormatDateTime(fireTime))
      .Exec()
      .err;
}

constexpr Statement kDeleteTaskRunsBefore{"DeleteTaskRunsBefore", "default",
                                          "DELETE FROM task_run WHERE fire_time < ? ORDER BY fire_time LIMIT ?"};
// A row exactly at `before` stays. A result below `limit` means the statement ran out of older
// rows, so a caller clearing a backlog can repeat until then.
platform::Result<std::int64_t> DeleteTaskRunsBefore(platform::TimePoint before, int limit) {
  auto o = NewOrm();
  const auto deleted =
      o.Raw(std::string(kDeleteTaskRunsBefore.sql), platform::FormatDateTime(before), static_cast<int64_t>(limit))
          .Exec();
  if (deleted.err) return {0, deleted.err};
  return {deleted.value.rows_affected, {}};
}

// The duration is taken in microseconds and cut to whole milliseconds: from 09:00:00.250 to
// 09:00:01.750 is 1500000, giving 1500. A NULL end makes the difference NULL, which becomes -1.
// Rows with equal fire times are ordered by id, the later claim first.
constexpr Statement kGetLatestTaskRuns{
    "GetLatestTaskRuns", "default",
    "SELECT task_key, host, CAST(fire_time AS CHAR) AS fire_time, CAST(start_time AS CHAR) AS start_time, "
    "IFNULL(TIMESTAMPDIFF(MICROSECOND, start_time, end_time) DIV 1000, -1) AS duration_ms, "
    "IFNULL(outcome, '') AS outcome, IFNULL(error_text, '') AS error_text FROM task_run "
    "WHERE (? = '' OR task_key = ?) ORDER BY fire_time DESC, id DESC LIMIT ?"};
// The key is bound twice: once for the test that lets every task through when it is empty, once
// for the comparison.
platform::Result<std::vector<TaskRun>> GetLatestTaskRuns(std::string_view key, int limit) {
  auto o = NewOrm();
  std::vector<TaskRun> rows;
  const platform::Error err =
      o.Raw(std::string(kGetLatestTaskRuns.sql), key, key, static_cast<int64_t>(limit)).QueryRows(rows).err;
  if (err) return {{}, err};
  return {std::move(rows), {}};
}

// Rows are numbered within each task from the newest, and the outer query keeps the low numbers:
// with 2, each task gives its rows 1 and 2. The inner SELECT is needed because a window function
// cannot be used in the WHERE of its own query.
constexpr Statement kGetLatestTaskRunsOfEach{
    "GetLatestTaskRunsOfEach", "default",
    "SELECT task_key, host, fire_time, start_time, duration_ms, outcome, error_text FROM (SELECT task_key, host, "
    "CAST(fire_time AS CHAR) AS fire_time, CAST(start_time AS CHAR) AS start_time, "
    "IFNULL(TIMESTAMPDIFF(MICROSECOND, start_time, end_time) DIV 1000, -1) AS duration_ms, "
    "IFNULL(outcome, '') AS outcome, IFNULL(error_text, '') AS error_text, ROW_NUMBER() OVER (PARTITION BY "
    "task_key ORDER BY fire_time DESC, id DESC) AS n FROM task_run) latest WHERE n <= ? ORDER BY task_key, n"};
platform::Result<std::vector<TaskRun>> GetLatestTaskRunsOfEach(int perTask) {
  auto o = NewOrm();
  std::vector<TaskRun> rows;
  const platform::Error err =
      o.Raw(std::string(kGetLatestTaskRunsOfEach.sql), static_cast<int64_t>(perTask)).QueryRows(rows).err;
  if (err) return {{}, err};
  return {std::move(rows), {}};
}

}  // namespace models

namespace models {

constexpr Statement kHasTaskRun{"HasTaskRun", "default",
                                "SELECT COUNT(*) FROM task_run WHERE task_key = ? AND fire_time = ?"};
// COUNT gives one row even when nothing matches, so a missing run comes back as false and not as a
// no-row error.
platform::Result<bool> HasTaskRun(std::string_view key, platform::TimePoint fireTime) {
  auto o = NewOrm();
  int64_t count = 0;
  if (auto err = o.Raw(std::string(kHasTaskRun.sql), key, platform::FormatDateTime(fireTime)).QueryRow(count)) {
    return {false, err};
  }
  return {count > 0, {}};
}

// Only the row with the highest id of the task is looked at, so an older run left without an end
// does not count once a later claim exists. For a task with no rows MAX is NULL, nothing equals it
// and the count is 0.
constexpr Statement kHasOpenTaskRun{
    "HasOpenTaskRun", "default",
    "SELECT COUNT(*) FROM task_run WHERE id = (SELECT MAX(id) FROM task_run WHERE task_key = ?) AND end_time IS "
    "NULL AND start_time >= ?"};
platform::Result<bool> HasOpenTaskRun(std::string_view key, platform::TimePoint since) {
  auto o = NewOrm();
  int64_t count = 0;
  if (auto err = o.Raw(std::string(kHasOpenTaskRun.sql), key, millisText(since)).QueryRow(count)) return {false, err};
  return {count > 0, {}};
}

}  // namespace models
