// A scheduler clock that stands still until the test moves it, and tells the test when the scheduler
// has gone to sleep and until when, so scheduler tests step through days in milliseconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/wait_clock.h"

namespace testsupport {

// Thread-safe: `mu_` guards the time, the sleep state and the pending wake.
class ManualClock final : public platform::WaitClock {
 public:
  explicit ManualClock(platform::TimePoint start) : now_(start) {}

  platform::TimePoint Now() override;
  bool WaitUntil(platform::TimePoint deadline) override;
  void Wake() override;

  void Set(platform::TimePoint t);
  // The deadline of the first sleep that began after the previous call; nullopt after 10 s of real time.
  std::optional<platform::TimePoint> NextSleep();
  // Moves the clock to the deadline of the next sleep and returns that time once the scheduler has
  // handled it and sleeps again; nullopt when it does not sleep within 10 s.
  std::optional<platform::TimePoint> FireNext();

 private:
  bool AwaitNewSleep(std::unique_lock<std::mutex>& lock);

  std::mutex mu_;
  std::condition_variable cv_;
  platform::TimePoint now_;
  platform::TimePoint deadline_{};
  bool sleeping_ = false;
  bool woken_ = false;
  uint64_t sleeps_ = 0;    // waits begun so far
  uint64_t observed_ = 0;  // waits handed to the test so far
};

// Switches the process's local time zone (TZ and tzset), for tests that need a known zone.
void UseTimeZone(const char* zone);

}  // namespace testsupport
