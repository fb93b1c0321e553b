/*
 * Works out the coming run times of the tasks from their cron specs and prints them as text or
 * JSON. The arguments are parsed first, then plan builds one entry per task row, which may be
 * sorted, and one of the two printers writes the entries out. Both printers measure the time left
 * from the same starting moment that the plan was made from. A spec that does not parse becomes an
 * error text in its own entry and leaves the other tasks untouched.
 */
#include "main/schedule_command.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "main/command_args.h"
#include "platform/cron/cron_spec.h"
#include "platform/json/json_encode.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"

namespace entry {
namespace {

// Why `text` is no local time the clock can hold.
platform::Error badFrom(const std::string& text) {
  // Looks at the date part alone, the first 10 characters or fewer if the text is shorter. A date
  // that parses but has a year outside the clock's range gets the message about years; everything
  // else gets the one about the format.
  const auto day = platform::ParseDate(std::string_view(text).substr(0, 10));
  if (day && (day->year < platform::kFirstClockYear || day->year > platform::kLastClockYear)) {
    return platform::Error("schedule: --from must lie in the years " + std::to_string(platform::kFirstClockYear) +
                           " to " + std::to_string(platform::kLastClockYear) + ", which the clock can hold, not \"" +
                           text + "\"");
  }
  return platform::Error("schedule: --from wants a local time as YYYY-MM-DD HH:MM:SS, not \"" + text + "\"");
}

// Points into the rows given to plan and copies none of them, so that vector must outlive the
// entries and stay unchanged.
struct Planned {
  const services::task::TaskRow* row;
  std::string error;                      // a spec that does not parse
  std::vector<platform::TimePoint> runs;  // fewer than asked when the schedule ends
};

std::vector<Planned> plan(const std::vector<services::task::TaskRow>& rows, platform::TimePoint from, int count) {
  std::vector<Planned> planned;
  for (const auto& row : rows) {
    Planned p{&row, {}, {}};
    const auto schedule = platform::cron::ParseSpec(row.spec);
    if (schedule.err) {
      p.error = platform::secrets::Scrub(schedule.err.text());
    } else {
      // Each run found is the starting point of the next search. For a daily 03:00 task, from
      // Monday 12:00 and a count of 2, that gives Tuesday 03:00 and then Wednesday 03:00.
      platform::TimePoint t = from;
      for (int i = 0; i < count; ++i) {
        const auto next = platform::cron::NextRun(schedule.value, t);
        // No further run exists, so the entry keeps the ones found so far, perhaps none.
        if (!next) break;
        p.runs.push_back(*next);
        t = *next;
      }
    }
    planned.push_back(std::move(p));
  }
  return planned;
}

// By next run; rows without one keep their order after the others.
void sortByNextRun(std::vector<Planned>& planned) {
  std::stable_sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) {
    // Reached when at least one side has no runs: a comes first only if it alone has some. Two
    // empty entries compare as equal, which a sort requires and which lets the stable sort keep
    // their order. The line below may then read both fronts.
    if (a.runs.empty() || b.runs.empty()) return !a.runs.empty() && b.runs.empty();
    return a.runs.front() < b.runs.front();
  });
}

void printPlanned(std::ostream& out, const std::vector<Planned>& planned, platform::TimePoint from, int count) {
  for (const auto& p : planned) {
    out << p.row->key << '\t' << p.row->name << "\t\"" << p.row->spec << "\"\n";
    if (!p.error.empty()) {
      out << "  " << p.error << '\n';
      continue;
    }
    for (const auto t : p.runs)
      out << "  " << platform::FormatDateTime(t) << '\t' << platform::TimeLeftText(from, t) << '\n';
    // Also printed after some runs: with a count of 3 and one run left, the output is that run and
    // then "none". Entries with an error never get here.
    if (static_cast<int>(p.runs.size()) < count) out << "  none\n";
  }
}

std::string scheduleJson(const std::vector<Planned>& planned, platform::TimePoint from) {
  platform::json::Value tasks = platform::json::Value::array();
  for (const auto& p : planned) {
    platform::json::Value task = {{"key", p.row->key}, {"name", p.row->name}, {"spec", p.row->spec}};
    if (!p.error.empty()) task["error"] = p.error;
    // Made for a task with an error too, so next_runs is present in each task, if only as an empty
    // array.
    platform::json::Value runs = platform::json::Value::array();
    for (const auto t : p.runs) {
      // The cast drops a fraction of a second, so 59.9 seconds left is written as 59.
      runs.push_back({{"at", platform::FormatDateTimeWithOffset(t)},
                      {"seconds_left", std::chrono::duration_cast<std::chrono::seconds>(t - from).count()}});
    }
    task["next_runs"] = std::move(runs);
    tasks.push_back(std::move(task));
  }
  const platform::json::Value all = {{"time_zone", platform::LocalZoneText(from)},
                                     {"from", platform::FormatDateTimeWithOffset(from)},
                                     {"tasks", std::move(tasks)}};
  return platform::json::Encode(all).value;
}

}  // namespace

// Prints the entries in the order of the rows, without the heading that ScheduleCommand writes.
void PrintSchedule(std::ostream& out, const std::vector<services::task::TaskRow>& rows, platform::TimePoint from,
                   int count) {
  printPlanned(out, plan(rows, from, count), from, count);
}

platform::Result<ScheduleArgs> ParseScheduleArgs(const std::vector<std::string>& args) {
  // The clock is read once, before the options, so without --from all tasks are planned from one
  // moment. When an option is repeated, the last value stands.
  ScheduleArgs parsed{.from = platform::Now()};
  for (size_t i = 0; i < args.size(); ++i) {
    if (const auto text = OptionValue(args, i, "--from")) {
      const auto t = platform::ParseDateTime(*text);
      if (!t) return {{}, badFrom(*text)};
      parsed.from = *t;
    } else if (const auto text = OptionValue(args, i, "--count")) {
      const auto n = NumberIn(*text, 1, 10000);
      if (!n) return {{}, platform::Error("schedule: --count wants a number from 1 to 10000, not \"" + *text + "\"")};
      parsed.count = *n;
    } else if (args[i] == "--sort") {
      parsed.sort = true;
    } else if (args[i] == "--json") {
      parsed.json = true;
    } else {
      return {{}, platform::Error("schedule: unexpected argument \"" + args[i] + "\"")};
    }
  }
  return {parsed, {}};
}

// Nothing goes to the output before the arguments have parsed, so a bad one leaves it empty and
// returns 2. A task whose spec does not parse still gives 0, its error standing in the output.
int ScheduleCommand(const std::vector<std::string>& args, std::ostream& out,
                    const std::vector<services::task::TaskRow>& rows) {
  const auto parsed = ParseScheduleArgs(args);
  if (parsed.err) {
    platform::WriteErrorLine(parsed.err.text());
    return 2;
  }
  const platform::TimePoint from = parsed.value.from;
  auto planned = plan(rows, from, parsed.value.count);
  if (parsed.value.sort) sortByNextRun(planned);
  // The JSON goes out without the heading lines, which would keep a reader from parsing it.
  if (parsed.value.json) {
    out << scheduleJson(planned, from) << '\n';
    return 0;
  }
  out << "time zone: " << platform::LocalZoneText(from)
      << "\nkey\tname\t\"spec\"\n  next run times (local time)\ttime left\n";
  printPlanned(out, planned, from, parsed.value.count);
  return 0;
}

}  // namespace entry
