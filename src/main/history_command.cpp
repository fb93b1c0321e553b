/*
 * Reads the latest recorded task runs and prints them as a tab-separated table or as JSON.
 * HistoryCommand parses its words before it initialises anything, so a mistyped option needs no
 * configuration or database. After Initialise it turns a task name into its key, queries the runs
 * and passes them to one of the two printers. Results go to `out` and complaints to standard
 * error, so the output can be piped.
 */
#include "main/history_command.h"

#include <cstdio>

#include "main/command_args.h"
#include "main/initialise.h"
#include "models/task_run.h"
#include "platform/json/json_encode.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "services/task/task.h"
#include "utils/config/config.h"

namespace entry {
namespace {

constexpr int kDefaultLimit = 20;

// A negative duration means the run has no recorded end. The remainder is padded to three digits:
// 61005 ms gives "61.005 s" and 5 ms gives "0.005 s".
std::string durationText(std::int64_t ms) {
  if (ms < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  return text;
}

// One line per run: an error text's own line breaks would break the table.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

// The other fields are to be used only when error is empty, since parsing stops at the first word
// it cannot take.
struct HistoryArgs {
  std::string key;
  int limit = kDefaultLimit;
  bool json = false;
  std::string error;  // set when the words are not understood
};

HistoryArgs parseArgs(const std::vector<std::string>& args) {
  HistoryArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    // OptionValue leaves i on the value, so the loop's ++i steps past it. A final "--limit"
    // without a value falls through to the unexpected-argument branch.
    if (const auto value = OptionValue(args, i, "--limit")) {
      const auto limit = NumberIn(*value, 1, 10000);
      if (!limit) {
        parsed.error = "history: --limit wants a number from 1 to 10000, not \"" + *value + "\"";
        return parsed;
      }
      parsed.limit = *limit;
    } else if (args[i] == "--json") {
      parsed.json = true;
    } else if (!args[i].starts_with("-") && parsed.key.empty()) {
      parsed.key = args[i];
    } else {
      parsed.error = "history: unexpected argument \"" + args[i] + "\"";
      return parsed;
    }
  }
  return parsed;
}

}  // namespace

void PrintHistory(std::ostream& out, const std::vector<TaskRun>& runs) {
  out << "key\thost\tfire time\tstart\tduration\toutcome\terror\n";
  for (const auto& run : runs) {
    out << run.TaskKey << '\t' << run.Host << '\t' << run.FireTime << '\t' << run.StartTime << '\t'
        << durationText(run.DurationMs) << '\t' << (run.Outcome.empty() ? "unfinished" : run.Outcome) << '\t'
        << oneLine(run.ErrorText) << '\n';
  }
}

void PrintHistoryJson(std::ostream& out, const std::vector<TaskRun>& runs) {
  // Error texts keep their line breaks here, as JSON escapes them inside a string.
  platform::json::Value all = platform::json::Value::array();
  for (const auto& run : runs) {
    all.push_back(
        {{"key", run.TaskKey},
         {"host", run.Host},
         {"fire_time", run.FireTime},
         {"start_time", run.StartTime},
         {"duration_ms", run.DurationMs < 0 ? platform::json::Value() : platform::json::Value(run.DurationMs)},
         {"outcome", run.Outcome.empty() ? "unfinished" : run.Outcome},
         {"error", run.ErrorText}});
  }
  out << platform::json::Encode(all).value << '\n';
}

int HistoryCommand(const std::vector<std::string>& args, const char* argv0, std::ostream& out) {
  const HistoryArgs parsed = parseArgs(args);
  if (!parsed.error.empty()) {
    platform::WriteErrorLine(parsed.error);
    return 2;
  }
  // With --json the start-up line is turned off, so that it cannot mix with the array. Initialise
  // must come before TaskRunHistory is read, because it loads the settings.
  Initialise(argv0, !parsed.json);
  if (!utils::config::TaskRunHistory) {
    platform::WriteErrorLine(
        "history: run history is off; set task_run_history = true in the run-mode section to record runs");
    return 1;
  }
  // A task's name stands for its key, as for run.
  const auto& rows = services::task::TaskTable();
  // row is null both without a KEY and for a KEY no task has; the test after the query tells the
  // two apart. An unknown KEY is still queried as typed.
  const services::task::TaskRow* row = parsed.key.empty() ? nullptr : services::task::FindTask(parsed.key, rows);
  const auto runs = models::GetLatestTaskRuns(row ? std::string(row->key) : parsed.key, parsed.limit);
  if (runs.err) {
    platform::WriteErrorLine("history: cannot read the table task_run: " + runs.err.text());
    return 1;
  }
  // A key no task has and no run was recorded under is most likely mistyped. Keys of tasks that are
  // gone (or of another build sharing the table) still show their recorded runs.
  if (!parsed.key.empty() && !row && runs.value.empty()) {
    std::string text = "history: no task has the key or name \"" + parsed.key + "\"\nknown tasks (key, then name):\n";
    for (const auto& known : rows) text += std::string("  ") + known.key + "\t" + known.name + "\n";
    platform::WriteErrorLine(text);
    return 2;
  }
  if (parsed.json) {
    PrintHistoryJson(out, runs.value);
  } else {
    PrintHistory(out, runs.value);
  }
  return 0;
}

}  // namespace entry
