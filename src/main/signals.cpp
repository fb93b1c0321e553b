#include "main/signals.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "main/fatal.h"

namespace entry {
namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void BlockTerminationSignals() {
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void WatchTerminationSignals() {
  std::thread([] {
    const sigset_t set = TerminationSignals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    Exit(0);
  }).detach();
}

}  // namespace entry
