// The view of time of the scheduler and the log writers: what time it is, and a wait until a time
// that can be cut short.
// The real clock follows platform::Now(); tests use one that only moves when they move it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/clock.h"

namespace platform {

class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual TimePoint Now() = 0;
  // Blocks until Now() has reached `deadline` or Wake() was called; true when woken. A Wake() that
  // came while nobody waited is kept and ends the next wait at once.
  virtual bool WaitUntil(TimePoint deadline) = 0;
  virtual void Wake() = 0;
};

// Over platform::Now() and a condition variable on the system clock, so a wall-clock change is seen.
// Thread-safe: the mutex guards the pending-wake flag.
class RealWaitClock final : public WaitClock {
 public:
  TimePoint Now() override;
  bool WaitUntil(TimePoint deadline) override;
  void Wake() override;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

}  // namespace platform
