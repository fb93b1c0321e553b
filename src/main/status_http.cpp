/*
 * Renders the scheduler's task states as JSON and as Prometheus text and serves both over HTTP. A
 * request to either route calls the source for fresh states, adds the facts CurrentProcess
 * gathers, and passes both to StatusJson or MetricsText. The metrics text grows by appending to
 * one string: a metric's HELP and TYPE lines come first, then its samples, so a family call has to
 * stand directly before the samples it announces. Only the JSON can fail, and then its route
 * answers 500.
 */
#include "main/status_http.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include "platform/json/json_encode.h"
#include "platform/secrets/secrets.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "utils/config/config.h"
#include "utils/email/email.h"

namespace entry {
namespace {

using json = platform::json::Value;
using platform::cron::TaskStatus;

using platform::cron::DurationHistogram;
using platform::cron::RunOutcome;

json timeOrNull(const std::optional<platform::TimePoint>& t) {
  return t ? json(platform::FormatDateTimeWithOffset(*t)) : json(nullptr);
}

json outcomeOrNull(const std::optional<RunOutcome>& outcome) {
  if (!outcome) return nullptr;
  return *outcome == RunOutcome::kSucceeded ? "succeeded" : "failed";
}

json taskJson(const TaskStatus& s) {
  // Made an array from the start, so that a task without errors still shows a list, an empty one.
  json errors = json::array();
  for (const auto& e : s.errors) {
    // The scheduler keeps its texts valid and bounded; states from elsewhere get the same here.
    const std::string text = platform::cron::KeptErrorText(platform::secrets::Scrub(e.text));
    errors.push_back({{"time", platform::FormatDateTimeWithOffset(e.time)}, {"text", text}});
  }
  return {{"key", s.key},
          {"name", s.name},
          {"spec", s.spec},
          {"previous_run", timeOrNull(s.previous_run)},
          {"next_run", timeOrNull(s.next_run)},
          {"runs_started", s.runs_started},
          {"runs_failed", s.runs_failed},
          {"running", s.running},
          {"last_duration_seconds", s.last_duration ? json(s.last_duration->count()) : json(nullptr)},
          {"last_outcome", outcomeOrNull(s.last_outcome)},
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

// Fractions of a second are cut off, not rounded: a time of 1797696602.9 gives 1797696602.
int64_t unixSeconds(platform::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The shortest text that reads back as `v`: 3, 0.25, 1797696602.125.
std::string number(double v) {
  // The shortest form of a double has at most 24 characters, such as -2.2250738585072014e-308, so
  // 64 cannot run out and the error code goes unread. to_chars ignores the locale, which keeps the
  // decimal point a point.
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

// The help text is written as it stands, so it must hold no line feed or backslash; either would
// need escaping in this format.
void family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

std::string taskLabel(const TaskStatus& s) { return "task=\"" + labelValue(s.key) + "\""; }

// The labels come ready made, their values already escaped by labelValue: name m, labels task="a"
// and value 3 give m{task="a"} 3. Without labels the braces are left out too.
void sample(std::string& out, std::string_view name, std::string_view labels, std::string_view value) {
  out += name;
  if (!labels.empty()) {
    out += '{';
    out += labels;
    out += '}';
  }
  out += ' ';
  out += value;
  out += '\n';
}

// Every reason for every task: the three a fire time can be skipped for, in a fixed order, then any
// other a state carries.
void skippedFamily(std::string& out, const std::vector<TaskStatus>& states) {
  constexpr std::string_view kReasons[] = {platform::cron::kSkipOverlap, platform::cron::kSkipClaimedElsewhere,
                                           platform::cron::kSkipClaimFailed};
  family(out, "orvane_task_skipped_total", "counter", "Fire times not run since the process started, by reason.");
  for (const auto& s : states) {
    const auto line = [&](std::string_view reason, uint64_t count) {
      sample(out, "orvane_task_skipped_total", taskLabel(s) + ",reason=\"" + labelValue(reason) + "\"",
             std::to_string(count));
    };
    for (const std::string_view reason : kReasons) {
      const auto it = s.skipped.find(reason);
      line(reason, it == s.skipped.end() ? 0 : it->second);
    }
    // Reasons already written above are passed over, since a second line with the same name and
    // labels would be a duplicate series, which the format forbids.
    for (const auto& [reason, count] : s.skipped) {
      if (std::find(std::begin(kReasons), std::end(kReasons), reason) == std::end(kReasons)) line(reason, count);
    }
  }
}

void durationFamily(std::string& out, const std::vector<TaskStatus>& states) {
  constexpr std::string_view kName = "orvane_task_run_duration_seconds";
  family(out, kName, "histogram", "How long the runs since the process started took, claims that failed not.");
  for (const auto& s : states) {
    const DurationHistogram& h = s.durations;
    // Buckets in this format are cumulative: the one for le="10" also counts the runs in the
    // smaller ones. counts[i] is written without adding up, so DurationHistogram has to hold it
    // cumulative already.
    for (size_t i = 0; i < DurationHistogram::kBounds.size(); ++i) {
      sample(out, "orvane_task_run_duration_seconds_bucket",
             taskLabel(s) + ",le=\"" + number(DurationHistogram::kBounds[i]) + "\"", std::to_string(h.counts[i]));
    }
    // The +Inf bucket covers every run and must equal the _count sample, hence h.count in both.
    sample(out, "orvane_task_run_duration_seconds_bucket", taskLabel(s) + ",le=\"+Inf\"", std::to_string(h.count));
    sample(out, "orvane_task_run_duration_seconds_sum", taskLabel(s), number(h.sum_seconds));
    sample(out, "orvane_task_run_duration_seconds_count", taskLabel(s), std::to_string(h.count));
  }
}

// One metric whose value is a whole number read from a single task's state. `value` is a plain
// function pointer, so the table's lambdas can capture nothing; nullopt means that the task gets
// no sample.
struct Metric {
  const char* name;
  const char* type;
  const char* help;
  std::optional<int64_t> (*value)(const TaskStatus&);
};

// MetricsText writes these in table order, ahead of its other metrics. A new whole-number metric
// per task needs only a row here.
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

// Gathered anew on each call, because the count of failed alert mails can change while the process
// runs.
ProcessFacts CurrentProcess() {
  return {.version = ORVANE_VERSION,
          .started = platform::ProcessStartTime(),
          .zone = platform::LocalZoneName(),
          .alert_mails_failed = utils::email::AlertMailsFailed()};
}

platform::Result<std::string> StatusJson(const std::vector<TaskStatus>& states, const ProcessFacts& process) {
  json tasks = json::array();
  for (const auto& s : states) tasks.push_back(taskJson(s));
  return platform::json::Encode(json{{"version", process.version},
                                     {"started", platform::FormatDateTimeWithOffset(process.started)},
                                     {"zone", process.zone},
                                     {"tasks", std::move(tasks)}});
}

platform::Result<std::string> StatusJson(const std::vector<TaskStatus>& states) {
  return StatusJson(states, CurrentProcess());
}

// Names from the task table and numbers only: nothing here can carry a secret, and a scrub would
// blank ordinary names wherever a password happens to be part of them.
std::string MetricsText(const std::vector<TaskStatus>& states, const ProcessFacts& process) {
  std::string out;
  // The metric is the outer loop and the task the inner, since the format wants a metric's lines
  // together as one group. The HELP and TYPE lines stand even when no task has a value.
  for (const Metric& m : kMetrics) {
    out += std::string("# HELP ") + m.name + " " + m.help + "\n# TYPE " + m.name + " " + m.type + "\n";
    for (const auto& s : states) {
      const auto v = m.value(s);
      if (v) out += std::string(m.name) + "{task=\"" + labelValue(s.key) + "\"} " + std::to_string(*v) + "\n";
    }
  }
  skippedFamily(out, states);
  family(out, "orvane_task_running", "gauge", "Runs whose function is executing now.");
  for (const auto& s : states) sample(out, "orvane_task_running", taskLabel(s), std::to_string(s.running));
  family(out, "orvane_task_last_run_duration_seconds", "gauge", "How long the last run that ended took.");
  // A task has no line here until its first run has ended; a 0 would read as a run that took no
  // time.
  for (const auto& s : states) {
    if (s.last_duration)
      sample(out, "orvane_task_last_run_duration_seconds", taskLabel(s), number(s.last_duration->count()));
  }
  durationFamily(out, states);
  family(out, "orvane_task_last_failure_timestamp_seconds", "gauge", "When the last failed run ended (Unix time).");
  for (const auto& s : states) {
    if (s.last_failure) {
      sample(out, "orvane_task_last_failure_timestamp_seconds", taskLabel(s),
             std::to_string(unixSeconds(*s.last_failure)));
    }
  }
  family(out, "orvane_task_alert_mails_failed_total", "counter",
         "Alert mails the mail server did not take since the process started.");
  sample(out, "orvane_task_alert_mails_failed_total", "", std::to_string(process.alert_mails_failed));
  family(out, "orvane_task_build_info", "gauge", "The version of the running build; always 1.");
  sample(out, "orvane_task_build_info", "version=\"" + labelValue(process.version) + "\"", "1");
  family(out, "process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.");
  // Microseconds keep the fraction of the start time, and a count of about 1.8e15 is well below
  // 2^53, so the double holds it exactly before the division: 1797696602125000 / 1e6 gives
  // 1797696602.125.
  const auto started = std::chrono::duration_cast<std::chrono::microseconds>(process.started.time_since_epoch());
  sample(out, "process_start_time_seconds", "", number(static_cast<double>(started.count()) / 1e6));
  return out;
}

std::string MetricsText(const std::vector<TaskStatus>& states) { return MetricsText(states, CurrentProcess()); }

void AddStatusRoutes(platform::httpserver::Server& server, TaskStatusSource source) {
  // Each handler holds its own copy of `source`, so the caller's may go away after registration.
  // Whatever it captures by reference must still live as long as the routes are served.
  server.HandleGet("/status", [source] {
    auto body = StatusJson(source());
    if (body.err) return platform::httpserver::RouteAnswer{500, "text/plain; charset=utf-8", body.err.text() + "\n"};
    return platform::httpserver::RouteAnswer{200, "application/json; charset=utf-8", std::move(body.value)};
  });
  server.HandleGet("/metrics", [source] {
    // The version in the content type names the text format, not this program's build.
    return platform::httpserver::RouteAnswer{200, "text/plain; version=0.0.4; charset=utf-8", MetricsText(source())};
  });
}

}  // namespace entry
