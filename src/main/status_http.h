// The service's status routes, switched on by `status_http = true` in the run-mode section:
// GET /status (JSON) and GET /metrics (Prometheus text format), built from the tasks' states.
// Neither carries a secret: the error texts pass the secret scrub; the rest is the task table's
// names and numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cron/scheduler.h"
#include "platform/httpserver/http_server.h"

namespace entry {

// Whether the run-mode section switches the routes on (setting `status_http`).
bool StatusHttpEnabled();

using TaskStatusSource = std::function<std::vector<platform::cron::TaskStatus>()>;

// Registers both routes on `server`; each request reads `source` afresh.
void AddStatusRoutes(platform::httpserver::Server& server, TaskStatusSource source);

// What the routes tell of the process itself, beside its tasks.
struct ProcessFacts {
  std::string version;
  platform::TimePoint started;
  std::string zone;  // the local time zone's name
  uint64_t alert_mails_failed = 0;
};
// This process's: its build's version, its start, its zone and the alert mails it could not send.
ProcessFacts CurrentProcess();

// {"version", "started", "zone", "tasks":[{"key", "name", "spec", "previous_run", "next_run" (or null),
// "runs_started", "runs_failed", "running", "last_duration_seconds" (or null), "last_outcome"
// ("succeeded", "failed" or null), "errors":[{"time", "text"}]}]}; every time is local time with its
// UTC offset, 2026-12-21T00:05:00+08:00.
platform::Result<std::string> StatusJson(const std::vector<platform::cron::TaskStatus>& states,
                                         const ProcessFacts& process);
platform::Result<std::string> StatusJson(const std::vector<platform::cron::TaskStatus>& states);
// One sample per task of each metric; a time that is not known (no success yet, no next run) has no
// sample. Every counter has a sample from the start, 0 until counted, so that the first increase is
// seen as one: the skip counts show every reason for every task.
std::string MetricsText(const std::vector<platform::cron::TaskStatus>& states, const ProcessFacts& process);
std::string MetricsText(const std::vector<platform::cron::TaskStatus>& states);

}  // namespace entry
