#include "platform/wait_clock.h"

namespace platform {

TimePoint RealWaitClock::Now() { return platform::Now(); }

bool RealWaitClock::WaitUntil(TimePoint deadline) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (woken_) {
      woken_ = false;
      return true;
    }
    const TimePoint now = platform::Now();
    if (now >= deadline) return false;
    // platform::Now() may run shifted from the system clock (tests); wait the same distance on it.
    // The loop absorbs spurious wake-ups and a system clock set back.
    cv_.wait_until(lock, std::chrono::system_clock::now() + (deadline - now));
  }
}

void RealWaitClock::Wake() {
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

}  // namespace platform
