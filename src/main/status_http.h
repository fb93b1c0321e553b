// The service's status routes, switched on by `status_http = true` in the run-mode section:
// GET /status (JSON) and GET /metrics (Prometheus text format), built from the tasks' states.
// Neither carries a secret: the error texts pass the secret scrub; the rest is the task table's
// names and numbers.
#pragma once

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

// {"tasks":[{"key", "name", "spec", "previous_run", "next_run" (local time texts or null),
// "runs_started", "runs_failed", "errors":[{"time", "text"}]}]}.
platform::Result<std::string> StatusJson(const std::vector<platform::cron::TaskStatus>& states);
// One sample per task of each metric; a time that is not known (no success yet, no next run) has no
// sample.
std::string MetricsText(const std::vector<platform::cron::TaskStatus>& states);

}  // namespace entry
