// The page an operator opens in a browser (GET / when `status_http = true`): one HTML document with
// its style and pictures inline, so it works where the machine has no way out to the internet, and
// laid out to wrap on a phone. It reloads itself every 30 seconds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/status_http.h"
#include "models/task_run.h"
#include "platform/cron/scheduler.h"
#include "platform/error.h"
#include "platform/httpserver/http_server.h"
#include "platform/time/clock.h"

namespace entry {

// "daily at 00:05", "every minute", "hourly at :30", "weekly on Monday at 09:00", and with an hour
// range "every minute from 07:00 to 23:59" or "hourly at :05 from 11:05 to 19:05"; any other spec
// comes back as written.
std::string SpecInWords(std::string_view spec);

// What the run history gives the page. A read that failed leaves `err` set; the page then shows
// the history as unavailable with that text.
struct PageHistory {
  platform::Error err;
  std::vector<models::TaskRun> latest;    // newest first, of all tasks
  std::vector<models::TaskRun> per_task;  // the latest runs of each task, newest first within a task
};

inline constexpr int kPageRunsPerTask = 30;
inline constexpr int kPageLatestRuns = 50;

// The page at `now`; `history` is absent when the run history is off. Every text from a task or the
// database is HTML-escaped, and error texts pass the secret scrub first.
std::string StatusPageHtml(const std::vector<platform::cron::TaskStatus>& states, platform::TimePoint now,
                           const std::optional<PageHistory>& history);

// Reads the history for the page from task_run; a failure is kept in the result, never returned.
PageHistory ReadPageHistory();

// Registers GET /; each request reads `source` and, when `task_run_history` is on, task_run afresh.
void AddStatusPage(platform::httpserver::Server& server, TaskStatusSource source);

}  // namespace entry
