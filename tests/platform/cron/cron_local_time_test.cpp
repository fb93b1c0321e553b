// Next run times on a zone with daylight saving time: a skipped local hour is not run, a repeated
// local hour runs once. (The deployment's own zone has no such changes.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/cron/cron_spec.h"
#include "support/manual_clock.h"

namespace platform::cron {
namespace {

using std::chrono::minutes;

class CronLocalTimeTest : public ::testing::Test {
 protected:
  // Berlin 2021: clocks go 02:00 -> 03:00 on 28 March and 03:00 -> 02:00 on 31 October.
  void SetUp() override { testsupport::UseTimeZone("Europe/Berlin"); }
  void TearDown() override { testsupport::UseTimeZone("Asia/Shanghai"); }

  static Schedule Parse(const char* spec) { return ParseSpec(spec).value; }
  // Seconds since the epoch, to tell the two occurrences of a repeated local time apart.
  static int64_t Epoch(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  }
};

TEST_F(CronLocalTimeTest, SkippedHourIsNotRun) {
  const Schedule daily = Parse("0 30 2 * * *");
  auto next = NextRun(daily, FromLocal(2021, 3, 27, 3, 0, 0));
  ASSERT_TRUE(next);
  EXPECT_EQ(FormatDateTime(*next), "2021-03-29 02:30:00");

  const Schedule every_minute = Parse("0 * * * * *");
  next = NextRun(every_minute, FromLocal(2021, 3, 28, 1, 59, 0));
  ASSERT_TRUE(next);
  EXPECT_EQ(FormatDateTime(*next), "2021-03-28 03:00:00");
  EXPECT_EQ(Epoch(*next) - Epoch(FromLocal(2021, 3, 28, 1, 59, 0)), 60);
}

TEST_F(CronLocalTimeTest, RepeatedHourRunsOnce) {
  const Schedule daily = Parse("0 30 2 * * *");
  auto first = NextRun(daily, FromLocal(2021, 10, 31, 0, 0, 0));
  ASSERT_TRUE(first);
  EXPECT_EQ(FormatDateTime(*first), "2021-10-31 02:30:00");
  // 02:30 summer time is 00:30 UTC.
  EXPECT_EQ(Epoch(*first), 1635640200);
  auto second = NextRun(daily, *first);
  ASSERT_TRUE(second);
  EXPECT_EQ(FormatDateTime(*second), "2021-11-01 02:30:00");

  // Every minute: after 02:59 summer time comes 03:00 winter time, an hour and a minute later; the
  // minutes of the repeated hour are not run a second time.
  const Schedule every_minute = Parse("0 * * * * *");
  const TimePoint last_summer_minute = *first + minutes(29);
  ASSERT_EQ(FormatDateTime(last_summer_minute), "2021-10-31 02:59:00");
  auto next = NextRun(every_minute, last_summer_minute);
  ASSERT_TRUE(next);
  EXPECT_EQ(FormatDateTime(*next), "2021-10-31 03:00:00");
  EXPECT_EQ(Epoch(*next) - Epoch(last_summer_minute), 3660);
}

TEST_F(CronLocalTimeTest, StartedInsideTheRepeatedHourRunsLater) {
  // 02:10 winter time (01:10 UTC), the second pass through 02:xx: the next minute is strictly later.
  const TimePoint inside = std::chrono::system_clock::from_time_t(1635642600);
  ASSERT_EQ(FormatDateTime(inside), "2021-10-31 02:10:00");
  auto next = NextRun(Parse("0 * * * * *"), inside);
  ASSERT_TRUE(next);
  EXPECT_EQ(Epoch(*next) - Epoch(inside), 60);
}

}  // namespace
}  // namespace platform::cron
