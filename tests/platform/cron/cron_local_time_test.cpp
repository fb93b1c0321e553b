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

// Zones whose changes are not the plain one-hour daylight saving switch, and zones with no change for
// years: each wall time resolves to the instant the C library's own conversion gives it.
TEST(CronZoneChangeTest, ResolvesEveryKindOfZoneChange) {
  struct Case {
    const char* zone;
    const char* spec;
    int64_t after;  // seconds since the epoch
    int64_t next;
    const char* local;
  };
  const Case cases[] = {
      // no change for years either side
      {"UTC", "0 5 0 * * *", 1615248000, 1615248300, "2021-03-09 00:05:00"},
      {"Asia/Shanghai", "0 */1 7-23 * * *", 1615248030, 1615248060, "2021-03-09 08:01:00"},
      // half an hour skipped without daylight saving: 23:30 -> 00:00 on 4 May 2018
      {"Asia/Pyongyang", "0 45 23 * * *", 1525404600, 1525531500, "2018-05-05 23:45:00"},
      // an hour repeated without daylight saving: 02:00 -> 01:00 on 26 October 2014; the first pass
      // runs, and from inside the second the next run is the next day's (the C library's conversion
      // gives the wall time its first instant only, both flags being standard time)
      {"Europe/Moscow", "0 30 1 * * *", 1414267200, 1414272600, "2014-10-26 01:30:00"},
      {"Europe/Moscow", "0 30 1 * * *", 1414274400, 1414362600, "2014-10-27 01:30:00"},
      // a whole day skipped: 29 December 2011 went straight to 31 December
      {"Pacific/Apia", "0 0 12 * * *", 1325199600, 1325282400, "2011-12-31 12:00:00"},
      // half-hour daylight saving ends: 02:00 -> 01:30 on 4 April 2021
      {"Australia/Lord_Howe", "0 45 1 * * *", 1617454800, 1617461100, "2021-04-04 01:45:00"},
      {"Australia/Lord_Howe", "0 45 1 * * *", 1617462300, 1617462900, "2021-04-04 01:45:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.spec + " after " + std::to_string(c.after));
    testsupport::UseTimeZone(c.zone);
    const auto next = NextRun(ParseSpec(c.spec).value, std::chrono::system_clock::from_time_t(c.after));
    ASSERT_TRUE(next);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(next->time_since_epoch()).count(), c.next);
    EXPECT_EQ(FormatDateTime(*next), c.local);
  }
  testsupport::UseTimeZone("Asia/Shanghai");
}

}  // namespace
}  // namespace platform::cron
