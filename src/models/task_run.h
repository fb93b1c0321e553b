// The run history: table task_run of the `default` database, one row per claimed run. Its unique key
// (task key, fire time) lets only one of several processes sharing the database insert the row of a
// fire time; the row gets its end, outcome and error text when the run ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/time/clock.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

// One row of the history as `history` prints it. Times are local texts with milliseconds; a run
// without an end (still going, or cut off) has DurationMs -1 and an empty Outcome.
struct TaskRun {
  std::string TaskKey;
  std::string Host;  // of the process that claimed the run
  std::string FireTime;
  std::string StartTime;
  std::int64_t DurationMs = -1;
  std::string Outcome;
  std::string ErrorText;
};
ORM_MODEL(TaskRun, ORM_FIELD(TaskKey, "column(task_key)"), ORM_FIELD(Host, "column(host)"),
          ORM_FIELD(FireTime, "column(fire_time)"), ORM_FIELD(StartTime, "column(start_time)"),
          ORM_FIELD(DurationMs, "column(duration_ms)"), ORM_FIELD(Outcome, "column(outcome)"),
          ORM_FIELD(ErrorText, "column(error_text)"));

// Creates task_run when it is missing.
platform::Error EnsureTaskRunTable();

// Inserts the row of the run of `key` at `fireTime`, started at `startTime` by this host and process.
// When that fire time has its row already, the error is one IsDuplicateRun tells.
platform::Error AddTaskRun(std::string_view key, std::string_view name, platform::TimePoint fireTime,
                           platform::TimePoint startTime);

// The error of AddTaskRun when another process (or an earlier start) holds the fire time.
bool IsDuplicateRun(const platform::Error& err);

// Records the end of the run of `key` at `fireTime`: its end time, "failed" or "ok", and `errorText`,
// which must already be what the column takes (valid UTF-8, within 65,535 bytes).
platform::Error FinishTaskRun(std::string_view key, platform::TimePoint fireTime, platform::TimePoint endTime,
                              bool failed, const std::string& errorText);

// Deletes at most `limit` rows whose fire time is before `before`, oldest first, in one statement;
// the number deleted.
platform::Result<std::int64_t> DeleteTaskRunsBefore(platform::TimePoint before, int limit);

// The latest `limit` runs, newest fire time first; of one task when `key` is not empty.
platform::Result<std::vector<TaskRun>> GetLatestTaskRuns(std::string_view key, int limit);

// The latest `perTask` runs of every task, in one statement: by task key, newest fire time first.
platform::Result<std::vector<TaskRun>> GetLatestTaskRunsOfEach(int perTask);

// Whether the run of `key` at `fireTime` has its row.
platform::Result<bool> HasTaskRun(std::string_view key, platform::TimePoint fireTime);

// Whether the latest claim of `key`, by any process, has no end yet and was made at `since` or later.
platform::Result<bool> HasOpenTaskRun(std::string_view key, platform::TimePoint since);

}  // namespace models
