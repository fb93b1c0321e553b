#include "platform/time/time_source.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/no_destructor.h"

namespace platform {
namespace {

using std::chrono::system_clock;

// A wait on the system clock for a source whose time runs with it (at an offset, or switched now and
// then). Thread-safe: the mutex guards the pending-wake flag.
class SystemWaiter final : public Waiter {
 public:
  explicit SystemWaiter(TimeSource& source) : source_(source) {}
  bool WaitUntil(TimePoint deadline) override;
  void Wake() override;

 private:
  TimeSource& source_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

bool SystemWaiter::WaitUntil(TimePoint deadline) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (woken_) {
      woken_ = false;
      return true;
    }
    const TimePoint now = source_.Now();
    if (now >= deadline) return false;
    // The source may run shifted from the system clock; wait the same distance on it. The loop
    // absorbs spurious wake-ups and a system clock set back.
    cv_.wait_until(lock, system_clock::now() + (deadline - now));
  }
}

void SystemWaiter::Wake() {
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

RealTimeSource& realSource() {
  static NoDestructor<RealTimeSource> source;  // runs still read the time while the process exits
  return *source;
}

// The current source, none meaning the real one. Read on every Now(), so it is a plain pointer; what
// it points to is kept alive by `Kept` below.
constinit std::atomic<TimeSource*> current{nullptr};

// Every source that was ever current. The lock guards the list and orders the switches.
struct Kept {
  std::mutex mu;
  std::vector<std::shared_ptr<TimeSource>> sources;
};

Kept& kept() {
  static NoDestructor<Kept> k;
  return *k;
}

class ProcessTimeSource final : public TimeSource {
 public:
  TimePoint Now() override { return CurrentTimeSource().Now(); }
  // The current source may change during the wait: the system clock is the one that keeps going.
  std::unique_ptr<Waiter> NewWaiter() override { return std::make_unique<SystemWaiter>(*this); }
  void Pause(std::chrono::seconds d) override { CurrentTimeSource().Pause(d); }
};

}  // namespace

TimePoint RealTimeSource::Now() {
  return system_clock::now() + std::chrono::duration_cast<system_clock::duration>(offset_);
}

std::unique_ptr<Waiter> RealTimeSource::NewWaiter() { return std::make_unique<SystemWaiter>(*this); }

void RealTimeSource::Pause(std::chrono::seconds d) { std::this_thread::sleep_for(d); }

TimeSource& CurrentTimeSource() {
  TimeSource* source = current.load(std::memory_order_acquire);
  return source ? *source : realSource();
}

void SetTimeSource(std::shared_ptr<TimeSource> source) {
  Kept& k = kept();
  std::lock_guard lock(k.mu);
  current.store(source.get(), std::memory_order_release);
  if (source) k.sources.push_back(std::move(source));
}

std::shared_ptr<TimeSource> ProcessTime() {
  // A shared_ptr that owns nothing: the source itself is never destroyed.
  static NoDestructor<ProcessTimeSource> source;
  return std::shared_ptr<TimeSource>(std::shared_ptr<TimeSource>(), &*source);
}

void Pause(std::chrono::seconds d) { CurrentTimeSource().Pause(d); }

}  // namespace platform
