/*
 * Time moves only through Set, Advance and FireNext, and one mutex and condition variable serve
 * both the test and the waiters. A waiter going to sleep publishes its deadline and raises
 * sleeps_, which releases a test blocked in NextSleep or FireNext; moving the time releases the
 * waiter in turn. observed_ separates sleeps already reported from new ones.
 */
#include "support/manual_clock.h"

#include <stdlib.h>
#include <time.h>

#include <utility>

namespace testsupport {

using platform::TimePoint;

// Shares the clock's lock and condition variable, so that moving the clock reaches every waiter.
class ManualClock::ManualWaiter final : public platform::Waiter {
 public:
  explicit ManualWaiter(ManualClock& clock) : clock_(clock) {}

  bool WaitUntil(TimePoint deadline) override {
    std::unique_lock lock(clock_.mu_);
    // A wake that came earlier, or a deadline already reached, returns at once and does not count
    // as a sleep.
    if (!woken_ && clock_.now_ < deadline) {
      clock_.deadline_ = deadline;
      clock_.sleeping_ = true;
      ++clock_.sleeps_;
      clock_.cv_.notify_all();
      clock_.cv_.wait(lock, [&] { return woken_ || clock_.now_ >= deadline; });
      clock_.sleeping_ = false;
    }
    const bool woken = woken_;
    // Each wake is used up by one wait; without this the next WaitUntil would return immediately.
    woken_ = false;
    return woken;
  }

  void Wake() override {
    std::lock_guard lock(clock_.mu_);
    woken_ = true;
    clock_.cv_.notify_all();
  }

 private:
  ManualClock& clock_;
  bool woken_ = false;  // guarded by the clock's `mu_`
};

TimePoint ManualClock::Now() {
  std::lock_guard lock(mu_);
  return now_;
}

std::unique_ptr<platform::Waiter> ManualClock::NewWaiter() { return std::make_unique<ManualWaiter>(*this); }

void ManualClock::Pause(std::chrono::seconds d) {
  std::function<void(std::chrono::seconds)> hook;
  {
    std::lock_guard lock(mu_);
    pauses_.push_back(d);
    // Copied so that it can run after the lock is released: a hook that calls Now or Advance would
    // otherwise deadlock on mu_.
    hook = on_pause_;
  }
  if (hook) hook(d);
}

void ManualClock::Set(TimePoint t) {
  std::lock_guard lock(mu_);
  now_ = t;
  cv_.notify_all();
}

void ManualClock::Advance(std::chrono::nanoseconds d) {
  std::lock_guard lock(mu_);
  now_ += std::chrono::duration_cast<TimePoint::duration>(d);
  cv_.notify_all();
}

std::vector<std::chrono::seconds> ManualClock::Pauses() {
  std::lock_guard lock(mu_);
  return pauses_;
}

void ManualClock::ForgetPauses() {
  std::lock_guard lock(mu_);
  pauses_.clear();
}

void ManualClock::OnPause(std::function<void(std::chrono::seconds)> hook) {
  std::lock_guard lock(mu_);
  on_pause_ = std::move(hook);
}

bool ManualClock::awaitNewSleep(std::unique_lock<std::mutex>& lock) {
  // Both conditions matter: the count alone would accept a sleep that has ended, the flag alone
  // would report the same sleep twice.
  return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeping_ && sleeps_ > observed_; });
}

std::optional<TimePoint> ManualClock::NextSleep() {
  std::unique_lock lock(mu_);
  if (!awaitNewSleep(lock)) return std::nullopt;
  observed_ = sleeps_;
  return deadline_;
}

std::optional<TimePoint> ManualClock::FireNext() {
  std::unique_lock lock(mu_);
  if (!awaitNewSleep(lock)) return std::nullopt;
  // Marked before the time moves, so the second wait below needs a later sleep. With sleeps_ at 3,
  // observed_ becomes 3 and only sleep 4 satisfies it. That one stays unobserved, so the next call
  // reports it.
  observed_ = sleeps_;
  const TimePoint reached = deadline_;
  now_ = reached;
  cv_.notify_all();
  if (!awaitNewSleep(lock)) return std::nullopt;
  return reached;
}

std::shared_ptr<ManualClock> UseManualClock(TimePoint start) {
  auto clock = std::make_shared<ManualClock>(start);
  platform::SetTimeSource(clock);
  return clock;
}

void UseTimeZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  // Copied before setenv, which may invalidate the pointer. An unset TZ leaves before_ without a
  // value, and the destructor then unsets it again.
  if (const char* tz = getenv("TZ")) before_ = tz;
  UseTimeZone(zone);
}

ScopedTimeZone::~ScopedTimeZone() {
  if (before_) {
    UseTimeZone(before_->c_str());
  } else {
    unsetenv("TZ");
    tzset();
  }
}

}  // namespace testsupport
