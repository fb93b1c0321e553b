// `orvane-task run KEY` over the service's own task table, with the clock fixed at ORVANE_TEST_NOW
// (local time, "YYYY-MM-DD HH:MM:SS") and the reminders' pauses only moving that clock (without it,
// the system clock and pauses that take no time), so that a run which would pause for minutes ends
// at once. Arguments as for `orvane-task run KEY`.
#include <chrono>
#include <cstdlib>
#include <string>

#include "main/run_command.h"
#include "platform/base/fatal.h"
#include "platform/time/clock.h"
#include "platform/time/time_source.h"
#include "support/manual_clock.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "run") return 3;
  if (const char* now = std::getenv("ORVANE_TEST_NOW")) {
    const auto t = platform::ParseDateTime(now);
    if (!t) return 3;
    auto clock = testsupport::UseManualClock(*t);
    clock->OnPause([clock = clock.get()](std::chrono::seconds d) { clock->Advance(d); });
  } else {
    platform::SetTimeSource(std::make_shared<testsupport::UnpausedClock>());
  }
  platform::ExitNow(entry::RunCommand(argv[2], argv[0]));
}
