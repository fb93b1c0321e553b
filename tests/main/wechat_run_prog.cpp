// `orvane-task run KEY` over the service's own task table, with the clock fixed at ORVANE_TEST_NOW
// (local time, "YYYY-MM-DD HH:MM:SS") and the reminders' pauses only moving that clock, so that a run
// which would pause for minutes ends at once. Arguments as for `orvane-task run KEY`.
#include <chrono>
#include <cstdlib>
#include <string>

#include "main/run_command.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "services/company_remind.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "run") return 3;
  if (const char* now = std::getenv("ORVANE_TEST_NOW")) {
    const auto t = platform::ParseDateTime(now);
    if (!t) return 3;
    platform::SetFixedNow(*t);
  }
  services::SetRemindPauseForTest([](std::chrono::seconds d) { platform::AdvanceFixedNow(d); });
  platform::ExitNow(entry::RunCommand(argv[2], argv[0]));
}
