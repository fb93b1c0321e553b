// The one seam for time: what time it is, waits until a time that another thread may cut short, and
// the pauses a task makes between its requests. The service runs on the real source; a test makes
// its own source current (or hands one to a scheduler or a log file) and moves time itself, so that
// no test waits for a task's seconds or races a timer.
#pragma once

#include <chrono>
#include <memory>

namespace platform {

using TimePoint = std::chrono::system_clock::time_point;

// The wait of one waiting thread (the scheduler's, a log file's midnight timer). Each has its own
// pending wake, so that two objects waiting on one source never take each other's. Thread-safe.
class Waiter {
 public:
  virtual ~Waiter() = default;
  // Blocks until the source's time has reached `deadline` or Wake() was called; true when woken. A
  // Wake() that came while nobody waited is kept and ends the next wait at once.
  virtual bool WaitUntil(TimePoint deadline) = 0;
  virtual void Wake() = 0;
};

// Thread-safe, every call from any thread.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual TimePoint Now() = 0;
  // A waiter on this source's time; it must not outlive the source.
  virtual std::unique_ptr<Waiter> NewWaiter() = 0;
  // Holds the calling task for `d` of this source's time.
  virtual void Pause(std::chrono::seconds d) = 0;
};

// The system clock, `offset` ahead (a test that runs one process ahead of another shifts it); its
// waits follow the system clock, so a wall-clock change is seen, and its pauses sleep.
class RealTimeSource final : public TimeSource {
 public:
  explicit RealTimeSource(std::chrono::nanoseconds offset = std::chrono::nanoseconds(0)) : offset_(offset) {}
  TimePoint Now() override;
  std::unique_ptr<Waiter> NewWaiter() override;
  void Pause(std::chrono::seconds d) override;

 private:
  const std::chrono::nanoseconds offset_;
};

// The source current now: the real one until SetTimeSource. platform::Now() reads it.
TimeSource& CurrentTimeSource();
// Makes `source` current; none: the real one again. A source that was once current is kept until
// the process ends, so a thread that read it just before a switch never finds it destroyed. For
// start-up and tests; the service keeps the real one.
void SetTimeSource(std::shared_ptr<TimeSource> source);
// The process's time as one object: each call goes to the source current at that moment. What the
// scheduler and the log writers use unless they are handed a source of their own. Never destroyed.
std::shared_ptr<TimeSource> ProcessTime();

// A task's pause (5 s between reminders, 31 s between price types) on the current source.
void Pause(std::chrono::seconds d);

}  // namespace platform
