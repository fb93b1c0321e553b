/*
 * Ends the process on a termination signal, after a bounded wait for the scheduler's work.
 * BlockTerminationSignals masks the signals so that sigwait can take them in ordinary thread code,
 * free of the limits on what a signal handler may call. The watching thread reads the scheduler
 * and grace that ArmGracefulStop stored under the mutex, starts drainThenExit on a second thread
 * and goes back to waiting. Whichever comes first, the end of the drain or another signal, exits
 * with status 0.
 */
#include "main/signals.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>

#include "platform/background/background.h"
#include "platform/base/fatal.h"
#include "platform/base/no_destructor.h"
#include "platform/text/console.h"
#include "platform/text/text.h"

namespace entry {
namespace {

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  // A hang-up (a closed terminal, `systemctl kill -s HUP`) stops as gently as a termination does.
  sigaddset(&set, SIGHUP);
  return set;
}

void awaitSignal() {
  const sigset_t set = terminationSignals();
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
}

// What the first signal does. `mu` guards both members; they are set once the scheduler exists.
struct GracefulStop {
  std::mutex mu;
  platform::cron::Scheduler* scheduler = nullptr;
  std::chrono::milliseconds grace{0};
};

GracefulStop& graceful() {
  static platform::NoDestructor<GracefulStop> stop;  // read by the signal thread while the process ends
  return *stop;
}

[[noreturn]] void drainThenExit(platform::cron::Scheduler& scheduler, std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  scheduler.Stop();
  if (const int running = scheduler.RunsInProgress(); running > 0) {
    platform::ConsoleLine("stopping: waiting up to", std::to_string(grace.count() / 1000), "s for",
                          std::to_string(running), "task run(s) in progress");
  }
  bool finished = scheduler.WaitForRuns(grace);
  if (finished) {
    // The deadline was taken before the scheduler stopped, so both waits share one grace: with 30
    // s and runs that end after 20 s, the background work gets 10 s. Once the time is past, it
    // gets zero.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    finished = platform::background::WaitIdleFor(std::max(left, std::chrono::milliseconds(0)));
  }
  if (!finished) platform::ConsoleLine("stopping: the grace time ran out with work still in progress");
  platform::ExitNow(0);
}

}  // namespace

void BlockTerminationSignals() {
  const sigset_t set = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void WatchTerminationSignals() {
  std::thread([] {
    awaitSignal();
    platform::cron::Scheduler* scheduler = nullptr;
    std::chrono::milliseconds grace{0};
    {
      auto& stop = graceful();
      std::lock_guard lock(stop.mu);
      scheduler = stop.scheduler;
      grace = stop.grace;
    }
    if (!scheduler || grace.count() <= 0) platform::ExitNow(0);
    // Draining on this thread would keep it from its next sigwait, and a second signal could not
    // cut the wait short.
    std::thread([scheduler, grace] { drainThenExit(*scheduler, grace); }).detach();
    awaitSignal();
    platform::ExitNow(0);
  }).detach();
}

void ArmGracefulStop(platform::cron::Scheduler& scheduler, std::chrono::milliseconds grace) {
  auto& stop = graceful();
  std::lock_guard lock(stop.mu);
  stop.scheduler = &scheduler;
  stop.grace = grace;
}

}  // namespace entry
