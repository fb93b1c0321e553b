// A time source that stands still until the test moves it. It tells the test when a waiter on it has
// gone to sleep and until when, so scheduler tests step through days in milliseconds, and it records
// the tasks' pauses instead of sleeping them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/time/time_source.h"

namespace testsupport {

// Thread-safe: `mu_` guards the time, the sleep state, the waiters' pending wakes, the pauses and the
// pause hook.
class ManualClock final : public platform::TimeSource {
 public:
  explicit ManualClock(platform::TimePoint start) : now_(start) {}

  platform::TimePoint Now() override;
  std::unique_ptr<platform::Waiter> NewWaiter() override;
  // Keeps `d` and calls the hook set with OnPause, if any; the clock stays where it is.
  void Pause(std::chrono::seconds d) override;

  void Set(platform::TimePoint t);
  void Advance(std::chrono::nanoseconds d);

  // The pauses asked for since the clock was made or ForgetPauses was called.
  std::vector<std::chrono::seconds> Pauses();
  void ForgetPauses();
  // Called (on the pausing thread, without the clock's lock) at every pause from now on.
  void OnPause(std::function<void(std::chrono::seconds)> hook);

  // The deadline of the first sleep that began after the previous call; nullopt after 10 s of real
  // time. Sleeps of all waiters on this clock count: meant for a clock with one waiting thread.
  std::optional<platform::TimePoint> NextSleep();
  // Moves the clock to the deadline of the next sleep and returns that time once the waiter has
  // handled it and sleeps again; nullopt when it does not sleep within 10 s.
  std::optional<platform::TimePoint> FireNext();

 private:
  class ManualWaiter;

  bool awaitNewSleep(std::unique_lock<std::mutex>& lock);

  std::mutex mu_;
  std::condition_variable cv_;
  platform::TimePoint now_;
  platform::TimePoint deadline_{};
  bool sleeping_ = false;
  uint64_t sleeps_ = 0;    // waits begun so far
  uint64_t observed_ = 0;  // waits handed to the test so far
  std::vector<std::chrono::seconds> pauses_;
  std::function<void(std::chrono::seconds)> on_pause_;
};

// The system clock with pauses that return at once: for a program that runs the service's tasks
// on real time without waiting their seconds.
class UnpausedClock final : public platform::TimeSource {
 public:
  platform::TimePoint Now() override { return real_.Now(); }
  std::unique_ptr<platform::Waiter> NewWaiter() override { return real_.NewWaiter(); }
  void Pause(std::chrono::seconds) override {}

 private:
  platform::RealTimeSource real_;
};

// Makes a new manual clock standing at `start` the process's time source (platform::Now(), the
// tasks' pauses, whatever runs on platform::ProcessTime()) and returns it. platform::SetTimeSource
// (nullptr) goes back to the real one.
std::shared_ptr<ManualClock> UseManualClock(platform::TimePoint start);

// Switches the process's local time zone (TZ and tzset), for tests that need a known zone.
void UseTimeZone(const char* zone);

// Uses `zone` while it lives (any zone set meanwhile included), then puts TZ back as it found it,
// unset or set.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> before_;
};

}  // namespace testsupport
