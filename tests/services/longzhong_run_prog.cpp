// `orvane-task run KEY` over the service's own task table, with the sync's waits shortened to
// nothing: the pauses of 5 and 31 seconds are the only difference from the service binary.
#include <string>

#include "main/run_command.h"
#include "platform/base/fatal.h"
#include "platform/time/time_source.h"
#include "support/manual_clock.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "run") return 3;
  platform::SetTimeSource(std::make_shared<testsupport::UnpausedClock>());
  platform::ExitNow(entry::RunCommand(argv[2], argv[0]));
}
