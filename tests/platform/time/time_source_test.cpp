#include "platform/time/time_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/time/clock.h"
#include "support/manual_clock.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class TimeSourceTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTimeSource(nullptr); }
};

TEST_F(TimeSourceTest, NowAndPausesGoToTheCurrentSourceAndTheProcessTimeFollowsASwitch) {
  const auto process = ProcessTime();
  const TimePoint start = FromLocal(2021, 3, 9, 11, 0, 0);
  auto clock = testsupport::UseManualClock(start);
  EXPECT_EQ(Now(), start);
  EXPECT_EQ(process->Now(), start);
  Pause(31s);  // recorded, not slept
  process->Pause(5s);
  EXPECT_EQ(clock->Pauses(), (std::vector<std::chrono::seconds>{31s, 5s}));

  SetTimeSource(std::make_shared<RealTimeSource>(std::chrono::hours(1)));
  const auto ahead = process->Now() - std::chrono::system_clock::now();
  EXPECT_GT(ahead, 59min);
  EXPECT_LT(ahead, 61min);
  SetTimeSource(nullptr);
  EXPECT_LT(std::chrono::abs(Now() - std::chrono::system_clock::now()), 1min);
}

// A thread may still be reading a source while a test switches to another: the old one stays.
TEST_F(TimeSourceTest, ASourceOnceCurrentOutlivesTheSwitch) {
  std::weak_ptr<testsupport::ManualClock> old = testsupport::UseManualClock(FromLocal(2021, 3, 9, 8, 30, 0));
  SetTimeSource(nullptr);
  EXPECT_FALSE(old.expired());
}

// The scheduler and a log file's timer may wait on one source: a wake meant for one never ends the
// other's wait, and a wake that came before the wait is kept.
TEST_F(TimeSourceTest, EachWaiterHasItsOwnWake) {
  struct Case {
    const char* name;
    std::shared_ptr<TimeSource> source;
  } cases[] = {
      {"real", std::make_shared<RealTimeSource>()},
      {"process", ProcessTime()},
      {"manual", std::make_shared<testsupport::ManualClock>(FromLocal(2021, 3, 9, 8, 30, 0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = c.source->NewWaiter();
    auto second = c.source->NewWaiter();
    first->Wake();
    EXPECT_FALSE(second->WaitUntil(c.source->Now()));  // due already: not woken
    EXPECT_TRUE(first->WaitUntil(c.source->Now() + std::chrono::hours(24)));
  }
}

// A source running ahead of the system clock waits the distance on its own time, not until the
// system clock reaches the deadline.
TEST_F(TimeSourceTest, AWaitOnAShiftedSourceLastsItsOwnDistance) {
  SetTimeSource(std::make_shared<RealTimeSource>(std::chrono::hours(24)));
  for (const auto& source : {ProcessTime(), std::shared_ptr<TimeSource>(std::make_shared<RealTimeSource>(24h))}) {
    auto waiter = source->NewWaiter();
    const TimePoint deadline = source->Now() + 50ms;
    EXPECT_FALSE(waiter->WaitUntil(deadline));
    EXPECT_GE(source->Now(), deadline);
  }
}

}  // namespace
}  // namespace platform
