#include "utils/week_day.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/time/clock.h"
#include "support/manual_clock.h"

namespace utils {
namespace {

class WeekDayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) old_tz_ = tz;
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
  }
  void TearDown() override {
    platform::SetTimeSource(nullptr);
    if (had_tz_) {
      ::setenv("TZ", old_tz_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  bool had_tz_ = false;
  std::string old_tz_;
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
