// A task replaced in the moment between the scheduler's wake-up at its fire time and the start of the
// runs due then: the old task must not run, not even that once.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/cron/scheduler.h"
#include "support/manual_clock.h"

namespace platform::cron {
namespace {

using namespace std::chrono_literals;

// A manual clock that runs a step of the test on the scheduler's thread once a wait ends at its
// deadline, after the scheduler has chosen the runs due and before it starts them.
class SteppedClock final : public TimeSource {
 public:
  explicit SteppedClock(TimePoint start) : inner_(start) {}
  TimePoint Now() override { return inner_.Now(); }
  std::unique_ptr<Waiter> NewWaiter() override { return std::make_unique<SteppedWaiter>(*this, inner_.NewWaiter()); }
  void Pause(std::chrono::seconds d) override { inner_.Pause(d); }

  void AtNextDeadline(std::function<void()> step) {
    std::lock_guard lock(mu_);
    step_ = std::move(step);
  }
  testsupport::ManualClock& manual() { return inner_; }

 private:
  class SteppedWaiter final : public Waiter {
   public:
    SteppedWaiter(SteppedClock& clock, std::unique_ptr<Waiter> inner) : clock_(clock), inner_(std::move(inner)) {}
    bool WaitUntil(TimePoint deadline) override {
      const bool woken = inner_->WaitUntil(deadline);
      std::function<void()> step;
      {
        std::lock_guard lock(clock_.mu_);
        if (!woken) step = std::exchange(clock_.step_, {});
      }
      if (step) step();
      return woken;
    }
    void Wake() override { inner_->Wake(); }

   private:
    SteppedClock& clock_;
    std::unique_ptr<Waiter> inner_;
  };

  testsupport::ManualClock inner_;
  std::mutex mu_;
  std::function<void()> step_;  // guarded by mu_
};

// The clock's times at which a task's runs began. Shared with the run threads.
struct Starts {
  std::mutex mu;
  std::vector<TimePoint> times;
};

std::shared_ptr<Task> recordingTask(const std::string& spec, std::shared_ptr<Starts> starts,
                                    std::shared_ptr<TimeSource> clock) {
  auto task = NewTask("replaced", spec, [starts, clock] {
    std::lock_guard lock(starts->mu);
    starts->times.push_back(clock->Now());
    return Error();
  });
  EXPECT_FALSE(task.err) << task.err.text();
  return task.value;
}

TEST(SchedulerRemovedTaskTest, ATaskReplacedAtItsFireTimeDoesNotRunThen) {
  testsupport::UseTimeZone("Asia/Shanghai");
  const TimePoint start = FromLocal(2021, 3, 9, 10, 0, 0);
  auto clock = std::make_shared<SteppedClock>(start);
  Scheduler scheduler(clock);
  auto old_starts = std::make_shared<Starts>();
  auto new_starts = std::make_shared<Starts>();
  scheduler.AddTask("key", recordingTask("* * * * * *", old_starts, clock));
  clock->AtNextDeadline([&] { scheduler.AddTask("key", recordingTask("0 * * * * *", new_starts, clock)); });
  scheduler.Start();
  EXPECT_EQ(clock->manual().FireNext(), start + 1s);
  EXPECT_EQ(clock->manual().FireNext(), start + 60s);
  ASSERT_TRUE(scheduler.WaitForRuns(10s));

  std::scoped_lock lock(old_starts->mu, new_starts->mu);
  EXPECT_TRUE(old_starts->times.empty());
  EXPECT_EQ(new_starts->times, std::vector<TimePoint>{start + 60s});
}

}  // namespace
}  // namespace platform::cron
