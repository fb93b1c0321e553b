/*
 * Sets a manual clock to chosen local times and checks the Chinese weekday name returned, with the
 * time zone fixed so that results do not depend on the machine.
 */
#include "utils/week_day.h"

#include <gtest/gtest.h>

#include "platform/time/clock.h"
#include "support/manual_clock.h"

namespace utils {
namespace {

class WeekDayTest : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT, so a manual clock never outlives its test.
  void TearDown() override { platform::SetTimeSource(nullptr); }
  const testsupport::ScopedTimeZone zone_{"Asia/Shanghai"};
};

TEST_F(WeekDayTest, EveryDayOfAWeekHasItsName) {
  // 2021-03-08 was a Monday.
  const char* names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  auto clock = testsupport::UseManualClock(platform::FromLocal(2021, 3, 8, 12, 0, 0));
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    clock->Set(platform::FromLocal(2021, 3, 8 + i, 12, 0, 0));
    EXPECT_EQ(GetWeekDay(), names[i]);
  }
}

TEST_F(WeekDayTest, MondayJustAfterMidnightLocalWhileUtcIsStillSunday) {
  // Shanghai is eight hours ahead of UTC, so 00:30 on Monday is 16:30 on Sunday there; a weekday
  // taken from UTC would fail.
  const platform::TimePoint t = platform::FromLocal(2021, 3, 8, 0, 30, 0);
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&tt, &utc);
  ASSERT_EQ(utc.tm_wday, 0);  // Sunday 16:30 in UTC
  (void)testsupport::UseManualClock(t);
  EXPECT_EQ(GetWeekDay(), "周一");
}

}  // namespace
}  // namespace utils
