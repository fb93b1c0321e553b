/*
 * Builds the HTML status page at "/" from the scheduler's task states and, when run history is
 * switched on, from recorded runs. A request reads the history, the states and the time;
 * StatusPageHtml groups the recorded runs by task key, then appends a card per task and the
 * history table to one string. SpecInWords turns a few common schedule shapes into English and
 * gives other specs back unchanged. Texts that come from tasks or records are HTML-escaped on
 * their way into the page, and error texts are scrubbed of secrets as well.
 */
#include "main/status_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/secrets/secrets.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "utils/config/config.h"

namespace entry {
namespace {

using platform::cron::TaskStatus;

constexpr std::array<const char*, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

// A whole number within [lo, hi] written in digits alone ("08" included), else nothing.
std::optional<int> number(std::string_view field, int lo, int hi) {
  if (field.empty() || field.size() > 2) return std::nullopt;
  int v = 0;
  // from_chars stops at the first character that does not fit and still reports success, so `end`
  // is compared with the field's end: "5a" reads 5 and is refused.
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (ec != std::errc() || end != field.data() + field.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

// An hour field as a range: "*" is the whole day, "H" one hour, "A-B" or "A-B/1" the hours between.
std::optional<std::pair<int, int>> hourRange(std::string_view field) {
  if (field == "*" || field == "*/1") return std::pair{0, 23};
  // Only a step of 1 is dropped. In "8-18/2" the part after the dash stays "18/2", which number
  // refuses as too long, so SpecInWords shows the raw spec.
  if (field.ends_with("/1")) field.remove_suffix(2);
  const size_t dash = field.find('-');
  if (dash == std::string_view::npos) {
    const auto h = number(field, 0, 23);
    if (!h) return std::nullopt;
    return std::pair{*h, *h};
  }
  const auto a = number(field.substr(0, dash), 0, 23), b = number(field.substr(dash + 1), 0, 23);
  if (!a || !b || *a > *b) return std::nullopt;
  return std::pair{*a, *b};
}

std::string twoDigits(int v) {
  char out[4];
  std::snprintf(out, sizeof out, "%02d", v);
  return out;
}

std::string hhmm(int h, int m) { return twoDigits(h) + ":" + twoDigits(m); }

// The scrub sees the whole text before KeptErrorText may shorten it, so a cut cannot hide half a
// secret from it. Escaping comes last, or a cut could split an escape sequence.
std::string scrubbedText(std::string_view text) {
  return platform::EscapeHtml(platform::cron::KeptErrorText(platform::secrets::Scrub(text)));
}

std::string timeText(const std::optional<platform::TimePoint>& t) {
  return t ? platform::FormatDateTime(*t) : std::string("—");
}

std::string durationText(double seconds) {
  char out[32];
  if (seconds < 1) {
    std::snprintf(out, sizeof out, "%d ms", static_cast<int>(seconds * 1000 + 0.5));
  } else if (seconds < 60) {
    std::snprintf(out, sizeof out, "%.1f s", seconds);
  } else if (seconds < 3600) {
    const long long s = static_cast<long long>(seconds);
    std::snprintf(out, sizeof out, "%lldm %llds", s / 60, s % 60);
  } else {
    const long long s = static_cast<long long>(seconds);
    std::snprintf(out, sizeof out, "%lldh %lldm", s / 3600, s / 60 % 60);
  }
  return out;
}

// A negative DurationMs marks a run with no recorded end; 0 is a real duration, shown as "0 ms".
std::string runDuration(const models::TaskRun& r) {
  return r.DurationMs < 0 ? std::string("—") : durationText(static_cast<double>(r.DurationMs) / 1000);
}

// The outcome column as shown: a row without an end is still going or was cut off.
std::string outcomeText(std::string_view outcome) { return outcome.empty() ? "unfinished" : std::string(outcome); }

std::string outcomeClass(std::string_view outcome) {
  if (outcome == "ok") return "ok";
  if (outcome == "failed") return "failed";
  return "open";
}

// The class names must match those that taskCard, historyTable and outcomeClass write. "idle" has
// no rule of its own: such a card keeps the grey border of .task.
constexpr const char* kStyle =
    "body{font-family:system-ui,-apple-system,'Segoe UI',sans-serif;margin:0;padding:12px;background:#f4f5f7;"
    "color:#1d2330}h1{font-size:1.4em;margin:0 0 4px}.sub{color:#5a6270;font-size:.9em;margin-bottom:12px}"
    ".tasks{display:flex;flex-wrap:wrap;gap:12px}.task{background:#fff;border-radius:8px;padding:12px;"
    "box-shadow:0 1px 3px rgba(0,0,0,.12);flex:1 1 320px;max-width:100%;box-sizing:border-box;"
    "border-left:5px solid #9aa3b0}.task.ok{border-left-color:#2e7d32}.task.failed{border-left-color:#c62828}"
    ".task h2{font-size:1.1em;margin:0;overflow-wrap:anywhere}.key{font-family:monospace;color:#5a6270;"
    "overflow-wrap:anywhere}dl{display:grid;grid-template-columns:auto 1fr;gap:2px 10px;margin:8px 0}"
    "dt{color:#5a6270}dd{margin:0;overflow-wrap:anywhere}.ok{color:#2e7d32}.failed{color:#c62828}"
    ".open{color:#6b7280}.errors{margin:6px 0 0;padding-left:18px;font-size:.85em}.errors li{margin-bottom:4px;"
    "overflow-wrap:anywhere;white-space:pre-wrap}.when{color:#5a6270;font-family:monospace}"
    "svg{display:block;margin-top:6px;max-width:100%}.history{margin-top:16px;background:#fff;border-radius:8px;"
    "padding:12px;box-shadow:0 1px 3px rgba(0,0,0,.12);overflow-x:auto}table{border-collapse:collapse;"
    "width:100%;font-size:.85em}th,td{text-align:left;padding:4px 6px;border-bottom:1px solid #e3e6ea;"
    "vertical-align:top}td.err{overflow-wrap:anywhere;white-space:pre-wrap;max-width:40em}"
    ".unavailable{color:#c62828;overflow-wrap:anywhere;white-space:pre-wrap}";

// The task's last runs as bars, oldest on the left: height the duration against the longest of
// them, colour the outcome; a run without an end gets a short grey bar.
std::string runsSvg(const std::vector<const models::TaskRun*>& runs) {
  constexpr int kBar = 8, kGap = 2, kHeight = 40;
  // Starts at 1 because it is the divisor below: with only unfinished or 0 ms runs there is still
  // no division by zero.
  int64_t longest = 1;
  for (const auto* r : runs) longest = std::max(longest, r->DurationMs);
  const int width = static_cast<int>(runs.size()) * (kBar + kGap);
  std::string out = "<svg class=\"runs\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(std::max(width, kBar)) + "\" height=\"" + std::to_string(kHeight) +
                    "\" role=\"img\" aria-label=\"last " + std::to_string(runs.size()) + " runs\">";
  int x = 0;
  // Walked backwards: `runs` has to come newest first for the oldest bar to stand on the left.
  for (auto it = runs.rbegin(); it != runs.rend(); ++it, x += kBar + kGap) {
    const models::TaskRun& r = **it;
    // With a longest run of 2000 ms, one of 500 ms gets 500 * 38 / 2000 = 9, plus 2, so 11 pixels,
    // and the longest itself 38 + 2 = 40. The added 2 keeps a 0 ms run visible.
    int h = r.DurationMs < 0 ? 4 : static_cast<int>(r.DurationMs * (kHeight - 2) / longest) + 2;
    h = std::min(h, kHeight);
    const char* fill = r.Outcome == "ok" ? "#2e7d32" : r.Outcome == "failed" ? "#c62828" : "#9aa3b0";
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(kHeight - h) + "\" width=\"" +
           std::to_string(kBar) + "\" height=\"" + std::to_string(h) + "\" fill=\"" + fill + "\"><title>" +
           platform::EscapeHtml(r.FireTime) + " " + platform::EscapeHtml(outcomeText(r.Outcome)) + " " +
           runDuration(r) + "</title></rect>";
  }
  return out + "</svg>";
}

void taskCard(std::string& out, const TaskStatus& s, platform::TimePoint now, const std::optional<PageHistory>& history,
              const std::map<std::string, std::vector<const models::TaskRun*>, std::less<>>& runs) {
  std::string state = "idle";
  if (s.last_outcome) state = *s.last_outcome == platform::cron::RunOutcome::kFailed ? "failed" : "ok";
  out += "<section class=\"task " + state + "\" id=\"task-" + platform::EscapeHtml(s.key) + "\"><h2>" +
         platform::EscapeHtml(s.name) + "</h2><div class=\"key\">" + platform::EscapeHtml(s.key) + "</div><dl>";
  out += "<dt>schedule</dt><dd>" + platform::EscapeHtml(SpecInWords(s.spec)) + " <span class=\"key\">(" +
         platform::EscapeHtml(s.spec) + ")</span></dd>";
  out += "<dt>next run</dt><dd>";
  out += s.next_run ? platform::FormatDateTime(*s.next_run) + " (" + platform::TimeLeftText(now, *s.next_run) + ")"
                    : "none";
  out += "</dd><dt>last run</dt><dd>" + timeText(s.previous_run);
  if (s.last_outcome) {
    const bool failed = *s.last_outcome == platform::cron::RunOutcome::kFailed;
    out += std::string(" <span class=\"") + (failed ? "failed\">failed" : "ok\">ok") + "</span>";
  }
  if (s.last_duration) out += " in " + durationText(s.last_duration->count());
  out += "</dd>";
  if (s.running > 0) out += "<dt>running now</dt><dd>" + std::to_string(s.running) + "</dd>";
  out += "<dt>since start</dt><dd>" + std::to_string(s.runs_started) + " runs, " + std::to_string(s.runs_failed) +
         " failed</dd>";
  if (s.last_failure) out += "<dt>last failure</dt><dd>" + platform::FormatDateTime(*s.last_failure) + "</dd>";
  if (!s.skipped.empty()) {
    out += "<dt>skipped</dt><dd>";
    bool first = true;
    for (const auto& [reason, count] : s.skipped) {
      out += (first ? "" : ", ") + platform::EscapeHtml(reason) + ": " + std::to_string(count);
      first = false;
    }
    out += "</dd>";
  }
  out += "</dl>";
  if (!s.errors.empty()) {
    // The newest few: the whole list is /status's.
    constexpr size_t kShown = 5;
    out += "<div>latest errors</div><ul class=\"errors\">";
    size_t shown = 0;
    for (auto it = s.errors.rbegin(); it != s.errors.rend() && shown < kShown; ++it, ++shown) {
      out += "<li><span class=\"when\">" + platform::FormatDateTime(it->time) + "</span> " + scrubbedText(it->text) +
             "</li>";
    }
    out += "</ul>";
  }
  // Without history, or when reading it failed, the card says nothing of recorded runs;
  // historyTable reports the failure once for the page. A key missing from `runs` here means that
  // the read worked but brought no row for this task.
  if (history && !history->err) {
    const auto found = runs.find(s.key);
    if (found == runs.end()) {
      out += "<div class=\"open\">no recorded runs</div>";
    } else {
      out += runsSvg(found->second);
    }
  }
  out += "</section>";
}

void historyTable(std::string& out, const PageHistory& history) {
  out += "<section class=\"history\"><h2>Latest runs</h2>";
  if (history.err) {
    out += "<p class=\"unavailable\">Run history unavailable: " + scrubbedText(history.err.text()) + "</p></section>";
    return;
  }
  if (history.latest.empty()) {
    out += "<p>No runs recorded yet.</p></section>";
    return;
  }
  out +=
      "<table><thead><tr><th>fire time</th><th>task</th><th>started</th><th>duration</th><th>outcome</th>"
      "<th>host</th><th>error</th></tr></thead><tbody>";
  for (const auto& r : history.latest) {
    out += "<tr><td>" + platform::EscapeHtml(r.FireTime) + "</td><td>" + platform::EscapeHtml(r.TaskKey) + "</td><td>" +
           platform::EscapeHtml(r.StartTime) + "</td><td>" + runDuration(r) + "</td><td class=\"" +
           outcomeClass(r.Outcome) + "\">" + platform::EscapeHtml(outcomeText(r.Outcome)) + "</td><td>" +
           platform::EscapeHtml(r.Host) + "</td><td class=\"err\">" + scrubbedText(r.ErrorText) + "</td></tr>";
  }
  out += "</tbody></table></section>";
}

}  // namespace

// Reads six fields: second, minute, hour, day of month, month, weekday. Lists, steps other than 1,
// fixed dates or a second other than 0 return the spec as given, so a shape without a wording
// shows the raw text instead of a wrong sentence.
std::string SpecInWords(std::string_view spec) {
  const std::string raw(spec);
  std::vector<std::string_view> f;
  size_t i = 0;
  while (i < spec.size()) {
    while (i < spec.size() && spec[i] == ' ') ++i;
    const size_t start = i;
    while (i < spec.size() && spec[i] != ' ') ++i;
    if (i > start) f.push_back(spec.substr(start, i - start));
  }
  if (f.size() != 6 || f[0] != "0" || (f[3] != "*" && f[3] != "?") || f[4] != "*") return raw;
  const bool everyDay = f[5] == "*" || f[5] == "?";
  // The 0 for a spec of every day is a filler that keeps the check below from failing; the weekday
  // is not read in that case.
  const auto day = everyDay ? std::optional<int>(0) : number(f[5], 0, 7);
  const auto hours = hourRange(f[2]);
  if (!day || !hours) return raw;
  const auto [from, to] = *hours;
  const bool wholeDay = from == 0 && to == 23;
  if (f[1] == "*" || f[1] == "*/1") {
    // Every minute on a single weekday has no wording and stays raw. Otherwise "0 * 8-18 * * *"
    // gives "every minute from 08:00 to 18:59", since the last hour runs to its final minute.
    if (!everyDay) return raw;
    return wholeDay ? "every minute" : "every minute from " + hhmm(from, 0) + " to " + hhmm(to, 59);
  }
  const auto minute = number(f[1], 0, 59);
  if (!minute) return raw;
  // A single hour: "0 5 3 * * 7" gives "weekly on Sunday at 03:05", as 7 % 7 = 0 is Sunday's place
  // in kDays.
  if (from == to) {
    if (everyDay) return "daily at " + hhmm(from, *minute);
    return std::string("weekly on ") + kDays[*day % 7] + " at " + hhmm(from, *minute);
  }
  if (!everyDay) return raw;
  const std::string hourly = "hourly at :" + twoDigits(*minute);
  // "0 15 8-18 * * *" gives "hourly at :15 from 08:15 to 18:15".
  return wholeDay ? hourly : hourly + " from " + hhmm(from, *minute) + " to " + hhmm(to, *minute);
}

std::string StatusPageHtml(const std::vector<TaskStatus>& states, platform::TimePoint now,
                           const std::optional<PageHistory>& history) {
  // The map points into history->per_task, so `history` must stay unchanged while the cards are
  // built. Rows keep their order within a task, which runsSvg relies on.
  std::map<std::string, std::vector<const models::TaskRun*>, std::less<>> runs;
  if (history && !history->err) {
    for (const auto& r : history->per_task) runs[r.TaskKey].push_back(&r);
  }
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta http-equiv=\"refresh\" content=\"30\"><title>orvane-task</title><style>";
  out += kStyle;
  out += "</style></head><body><h1>orvane-task</h1><div class=\"sub\">" + std::to_string(states.size()) + " tasks · " +
         platform::FormatDateTime(now) + " · reloads every 30 s</div><div class=\"tasks\">";
  for (const auto& s : states) taskCard(out, s, now, history, runs);
  out += "</div>";
  if (history) historyTable(out, *history);
  out += "</body></html>\n";
  return out;
}

// Gives both lists, or an error with neither: `latest` is moved in only after the second read has
// succeeded too.
PageHistory ReadPageHistory() {
  PageHistory history;
  auto latest = models::GetLatestTaskRuns("", kPageLatestRuns);
  if (latest.err) {
    history.err = latest.err;
    return history;
  }
  auto each = models::GetLatestTaskRunsOfEach(kPageRunsPerTask);
  if (each.err) {
    history.err = each.err;
    return history;
  }
  history.latest = std::move(latest.value);
  history.per_task = std::move(each.value);
  return history;
}

void AddStatusPage(platform::httpserver::Server& server, TaskStatusSource source) {
  server.HandleGet("/", [source] {
    std::optional<PageHistory> history;
    // The history is read anew for each request, and an empty optional leaves the section and the
    // bars out. A failed read still gives status 200: the tasks' states are shown and the error
    // stands in the history section.
    if (utils::config::TaskRunHistory) history = ReadPageHistory();
    return platform::httpserver::RouteAnswer{200, "text/html; charset=utf-8",
                                             StatusPageHtml(source(), platform::Now(), history)};
  });
}

}  // namespace entry
