#include "support/manual_clock.h"

#include <stdlib.h>
#include <time.h>

namespace testsupport {

using platform::TimePoint;

TimePoint ManualClock::Now() {
  std::lock_guard lock(mu_);
  return now_;
}

bool ManualClock::WaitUntil(TimePoint deadline) {
  std::unique_lock lock(mu_);
  if (!woken_ && now_ < deadline) {
    deadline_ = deadline;
    sleeping_ = true;
    ++sleeps_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return woken_ || now_ >= deadline; });
    sleeping_ = false;
  }
  const bool woken = woken_;
  woken_ = false;
  return woken;
}

void ManualClock::Wake() {
  std::lock_guard lock(mu_);
  woken_ = true;
  cv_.notify_all();
}

void ManualClock::Set(TimePoint t) {
  std::lock_guard lock(mu_);
  now_ = t;
  cv_.notify_all();
}

bool ManualClock::AwaitNewSleep(std::unique_lock<std::mutex>& lock) {
  return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeping_ && sleeps_ > observed_; });
}

std::optional<TimePoint> ManualClock::NextSleep() {
  std::unique_lock lock(mu_);
  if (!AwaitNewSleep(lock)) return std::nullopt;
  observed_ = sleeps_;
  return deadline_;
}

std::optional<TimePoint> ManualClock::FireNext() {
  std::unique_lock lock(mu_);
  if (!AwaitNewSleep(lock)) return std::nullopt;
  observed_ = sleeps_;
  const TimePoint reached = deadline_;
  now_ = reached;
  cv_.notify_all();
  if (!AwaitNewSleep(lock)) return std::nullopt;
  return reached;
}

void UseTimeZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

}  // namespace testsupport
