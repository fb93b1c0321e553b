// SIGTERM, SIGINT and SIGHUP end the service with status 0. Once a scheduler is armed, the first signal
// starts no new run and waits, up to a grace time, for the runs in progress (and the background work
// they started) so that no nightly change is left half done; a second signal ends it at once.
#pragma once

#include <chrono>

#include "platform/cron/scheduler.h"

namespace entry {

// Blocks the three signals in the calling thread, and so in every thread started after it; call first.
// Also ignores SIGPIPE, so a peer that closes a socket early gives a write error instead of a crash.
void BlockTerminationSignals();

// Starts the thread that waits for the signals. Until ArmGracefulStop is called a signal ends the
// process at once. The log files need no flushing: their writes are synchronous.
void WatchTerminationSignals();

// From now on the first signal stops `scheduler` and waits up to `grace` before ending the process;
// a zero grace keeps the immediate end. `scheduler` must live until the process ends.
void ArmGracefulStop(platform::cron::Scheduler& scheduler, std::chrono::milliseconds grace);

}  // namespace entry
