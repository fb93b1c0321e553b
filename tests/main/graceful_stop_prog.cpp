// The service's signal handling over a scheduler of its own, whose one task fires every second and
// lasts as long as asked. Arguments: GRACE_MS RUN_MS. Writes "ready", then "run started" and
// "run ended" around each run, on standard output.
#include <chrono>
#include <string>
#include <thread>

#include "main/signals.h"
#include "platform/cron/scheduler.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "support/announced_runs.h"

int main(int argc, char** argv) {
  if (argc != 3) return 3;
  const std::chrono::milliseconds grace(std::stoi(argv[1]));
  const std::chrono::milliseconds run_time(std::stoi(argv[2]));
  entry::BlockTerminationSignals();
  entry::WatchTerminationSignals();
  static platform::cron::Scheduler scheduler;
  entry::ArmGracefulStop(scheduler, grace);
  auto task = platform::cron::NewTask("slow", "* * * * * *", testsupport::AnnouncedRun(run_time));
  if (task.err) return 3;
  scheduler.AddTask("slow", task.value);
  scheduler.Start();
  platform::ConsoleLine("ready");
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
