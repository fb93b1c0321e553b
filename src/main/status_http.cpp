#include "main/status_http.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/json/json_encode.h"
#include "platform/secrets/secrets.h"
#include "platform/text/text.h"
#include "utils/config/config.h"

namespace entry {
namespace {

using json = platform::json::Value;
using platform::cron::TaskStatus;

json timeOrNull(const std::optional<platform::TimePoint>& t) {
  return t ? json(platform::FormatDateTime(*t)) : json(nullptr);
}

json taskJson(const TaskStatus& s) {
  json errors = json::array();
  for (const auto& e : s.errors) {
    // The scheduler keeps its texts valid and bounded; states from elsewhere get the same here.
    const std::string text = platform::cron::KeptErrorText(platform::secrets::Scrub(e.text));
    errors.push_back({{"time", platform::FormatDateTime(e.time)}, {"text", text}});
  }
  return {{"key", s.key},
          {"name", s.name},
          {"spec", s.spec},
          {"previous_run", timeOrNull(s.previous_run)},
          {"next_run", timeOrNull(s.next_run)},
          {"runs_started", s.runs_started},
          {"runs_failed", s.runs_failed},
          {"errors", std::move(errors)}};
}

// A label value: backslash, double quote and line feed escaped, as the text format wants.
std::string labelValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

int64_t unixSeconds(platform::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

struct Metric {
  const char* name;
  const char* type;
  const char* help;
  std::optional<int64_t> (*value)(const TaskStatus&);
};

constexpr Metric kMetrics[] = {
    {"orvane_task_runs_total", "counter", "Runs started since the process started.",
     [](const TaskStatus& s) -> std::optional<int64_t> { return static_cast<int64_t>(s.runs_started); }},
    {"orvane_task_failures_total", "counter", "Runs that returned an error since the process started.",
     [](const TaskStatus& s) -> std::optional<int64_t> { return static_cast<int64_t>(s.runs_failed); }},
    {"orvane_task_last_success_timestamp_seconds", "gauge", "When the last run without an error ended (Unix time).",
     [](const TaskStatus& s) -> std::optional<int64_t> {
       if (!s.last_success) return std::nullopt;
       return unixSeconds(*s.last_success);
     }},
    {"orvane_task_next_run_timestamp_seconds", "gauge", "When the task runs next (Unix time).",
     [](const TaskStatus& s) -> std::optional<int64_t> {
       if (!s.next_run) return std::nullopt;
       return unixSeconds(*s.next_run);
     }},
};

}  // namespace

bool StatusHttpEnabled() { return utils::config::StatusHttp; }

platform::Result<std::string> StatusJson(const std::vector<TaskStatus>& states) {
  json tasks = json::array();
  for (const auto& s : states) tasks.push_back(taskJson(s));
  return platform::json::Encode(json{{"tasks", std::move(tasks)}});
}

// Names from the task table and numbers only: nothing here can carry a secret, and a scrub would
// blank ordinary names wherever a password happens to be part of them.
std::string MetricsText(const std::vector<TaskStatus>& states) {
  std::string out;
  for (const Metric& m : kMetrics) {
    out += std::string("# HELP ") + m.name + " " + m.help + "\n# TYPE " + m.name + " " + m.type + "\n";
    for (const auto& s : states) {
      const auto v = m.value(s);
      if (v) out += std::string(m.name) + "{task=\"" + labelValue(s.key) + "\"} " + std::to_string(*v) + "\n";
    }
  }
  // One line per task and reason that has skipped a fire time: a reason never met shows no line, and
  // a process that never skipped one shows the page it always showed.
  const bool skipped =
      std::any_of(states.begin(), states.end(), [](const TaskStatus& s) { return !s.skipped.empty(); });
  if (!skipped) return out;
  out +=
      "# HELP orvane_task_skipped_total Fire times not run since the process started, by reason.\n"
      "# TYPE orvane_task_skipped_total counter\n";
  for (const auto& s : states) {
    for (const auto& [reason, count] : s.skipped) {
      out += "orvane_task_skipped_total{task=\"" + labelValue(s.key) + "\",reason=\"" + labelValue(reason) + "\"} " +
             std::to_string(count) + "\n";
    }
  }
  return out;
}

void AddStatusRoutes(platform::httpserver::Server& server, TaskStatusSource source) {
  server.HandleGet("/status", [source] {
    auto body = StatusJson(source());
    if (body.err) return platform::httpserver::RouteAnswer{500, "text/plain; charset=utf-8", body.err.text() + "\n"};
    return platform::httpserver::RouteAnswer{200, "application/json; charset=utf-8", std::move(body.value)};
  });
  server.HandleGet("/metrics", [source] {
    return platform::httpserver::RouteAnswer{200, "text/plain; version=0.0.4; charset=utf-8", MetricsText(source())};
  });
}

}  // namespace entry
