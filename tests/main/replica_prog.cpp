// One replica of the service's scheduling, wired as the service wires it (initialisation from
// conf/app.conf in the working directory, run history, graceful stop), with one task that fires every
// second and lasts as long as asked. Arguments: CLOCK_OFFSET_MS RUN_MS. Writes "ready", then
// "run started" and "run ended" around each run of its own.
#include <chrono>
#include <string>
#include <thread>

#include "main/initialise.h"
#include "main/run_history.h"
#include "main/signals.h"
#include "platform/cron/scheduler.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "platform/time/time_source.h"
#include "support/announced_runs.h"

int main(int argc, char** argv) {
  if (argc != 3) return 3;
  platform::SetTimeSource(std::make_shared<platform::RealTimeSource>(std::chrono::milliseconds(std::stoll(argv[1]))));
  const std::chrono::milliseconds run_time(std::stoi(argv[2]));
  entry::BlockTerminationSignals();
  entry::WatchTerminationSignals();
  entry::Initialise(argv[0]);
  static platform::cron::Scheduler scheduler;
  entry::ArmGracefulStop(scheduler, std::chrono::seconds(10));
  entry::UseRunHistory(scheduler);
  auto task = platform::cron::NewTask("everySecond", "* * * * * *", testsupport::AnnouncedRun(run_time));
  if (task.err) return 3;
  scheduler.AddTask("every", task.value);
  scheduler.Start();
  platform::ConsoleLine("ready");
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
