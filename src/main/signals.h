// SIGTERM and SIGINT end the service promptly with status 0, whatever its threads are doing.
#pragma once

namespace entry {

// Blocks the two signals in the calling thread, and so in every thread started after it; call first.
// Also ignores SIGPIPE, so a peer that closes a socket early gives a write error instead of a crash.
void BlockTerminationSignals();

// Starts the thread that waits for either signal and then ends the process with status 0. The log
// files need no flushing: their writes are synchronous.
void WatchTerminationSignals();

}  // namespace entry
