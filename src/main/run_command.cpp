#include "main/run_command.h"

#include <unistd.h>

#include "main/initialise.h"
#include "main/run_history.h"
#include "models/task_run.h"
#include "platform/background/background.h"
#include "platform/files/write_all.h"
#include "platform/text/console.h"
#include "platform/text/peer_text.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "services/task/task.h"
#include "utils/config/config.h"

namespace entry {
namespace {

// Error texts are kept as made; what reaches stderr passes the secret filter there.
void errorLine(const std::string& text) { platform::WriteErrorLine(text); }

// With run history on, the run is claimed like a scheduled one, its fire time the moment it was asked
// for; false when it must not run (the claim's lines are written).
bool claimed(const services::task::TaskRow& row, platform::TimePoint asked) {
  if (!utils::config::TaskRunHistory) return true;
  if (auto err = models::EnsureTaskRunTable()) {
    errorLine("run: cannot create the table task_run: " + err.text());
    return false;
  }
  const auto claim = ClaimRun(row.key, row.name, asked);
  if (claim.err) return false;
  if (claim.value == Claim::kTaken) {
    errorLine(std::string("run: not run: task_run already holds a run of ") + row.key + " at " +
              platform::FormatDateTime(asked));
    return false;
  }
  return true;
}

void recordEnd(const services::task::TaskRow& row, platform::TimePoint asked, const platform::Error& outcome) {
  if (!utils::config::TaskRunHistory) return;
  if (auto err = FinishRun(row.key, asked, outcome)) {
    errorLine("run: the end of the run could not be recorded in task_run: " + err.text());
  }
}

}  // namespace

int RunCommand(const std::string& key, const char* argv0, const std::vector<services::task::TaskRow>& rows) {
  const platform::TimePoint asked = platform::Now();
  const services::task::TaskRow* row = services::task::FindTask(key, rows);
  if (!row) {
    std::string text = "run: no task has the key or name \"" + key + "\"\nknown tasks (key, then name):\n";
    for (const auto& known : rows) text += std::string("  ") + known.key + "\t" + known.name + "\n";
    platform::WriteErrorLine(text);
    return 2;
  }
  Initialise(argv0);
  if (!claimed(*row, asked)) return 1;
  const platform::Error err = row->function();
  platform::background::WaitIdle();
  recordEnd(*row, asked, err);
  if (err) {
    // The error may quote a peer whole; the line holds as much of it as a log line does.
    platform::ConsoleLine(platform::Bounded(platform::ValidUtf8(err.text()), platform::kBodyLogLimit));
    return 1;
  }
  return 0;
}

}  // namespace entry
