// The service's status routes, switched on by `status_http = true` in the run-mode section:
// GET /status (JSON) and GET /metrics (Prometheus text format), built from the tasks' states.
// Neither carries a secret: the error texts pass the secret scrub; the rest is the task table's
// names and numbers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main/task_states.h"
#include "platform/httpserver/http_server.h"

namespace entry {

// Whether the run-mode section switches the routes on (setting `status_http`).
bool StatusHttpEnabled();

using TaskStateSource = std::function<std::vector<TaskState>()>;

// Registers both routes on `server`; each request reads `source` afresh.
void AddStatusRoutes(platform::httpserver::Server& server, TaskStateSource source);

// {"tasks":[{"key", "name", "spec", "previous_run", "next_run" (local time texts or null),
// "runs_started", "runs_failed", "errors":[{"time", "text"}]}]}.
platform::Result<std::string> StatusJson(const std::vector<TaskState>& states);
// One sample per task of each metric; a time that is not known (no success yet, no next run) has no
// sample.
std::string MetricsText(const std::vector<TaskState>& states);

}  // namespace entry
