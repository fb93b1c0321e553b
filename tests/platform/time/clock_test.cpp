/*
 * Checks date arithmetic, parsing, formatting and time zones of the clock functions against fixed
 * values. Today() and Now() read a current time source that outlives a single test, and local
 * times depend on the current zone, so a test that changes either one sets it again at its end.
 */
#include "platform/time/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/manual_clock.h"

namespace platform {
namespace {

// The month is added first, and a day past its end runs on into the next month. 2021-12-31 + 2 is
// February 31, three days past the 28th, so 2022-03-03; 2023-12-31 + 2 meets a February of 29 days
// and gives 2024-03-02.
TEST(ClockTest, AddMonthsCarriesOverflowingDays) {
  struct Case {
    Date from;
    int months;
    Date want;
  } cases[] = {
      {{2021, 12, 31}, 2, {2022, 3, 3}}, {{2023, 12, 31}, 2, {2024, 3, 2}},  // leap year
      {{2021, 11, 30}, 3, {2022, 3, 2}}, {{2021, 3, 9}, 2, {2021, 5, 9}},     {{2021, 1, 31}, 1, {2021, 3, 3}},
      {{2021, 3, 31}, -1, {2021, 3, 3}}, {{2021, 11, 15}, 14, {2023, 1, 15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatDate(c.from) + " + " + std::to_string(c.months));
    EXPECT_EQ(AddMonths(c.from, c.months), c.want);
  }
}

TEST(ClockTest, AddDaysCrossesMonthsAndYears) {
  EXPECT_EQ(AddDays({2021, 3, 1}, -1), (Date{2021, 2, 28}));
  EXPECT_EQ(AddDays({2020, 12, 31}, 1), (Date{2021, 1, 1}));
  EXPECT_EQ(AddDays({2024, 2, 28}, 1), (Date{2024, 2, 29}));
}

TEST(ClockTest, TheCurrentTimeSourceDrivesTodayAndFormatting) {
  // One second before midnight, so the single Advance below moves the date.
  auto clock = testsupport::UseManualClock(FromLocal(2021, 3, 9, 23, 59, 59));
  EXPECT_EQ(FormatDate(Today()), "2021-03-09");
  EXPECT_EQ(FormatDateTime(Now()), "2021-03-09 23:59:59");
  clock->Advance(std::chrono::seconds(1));
  EXPECT_EQ(FormatDate(Today()), "2021-03-10");
  SetTimeSource(nullptr);
}

TEST(ClockTest, ParsesDatesAndRejectsMalformedOnes) {
  EXPECT_EQ(ParseDate("2021-03-09"), (Date{2021, 3, 9}));
  EXPECT_FALSE(ParseDate("2021-02-30"));
  EXPECT_FALSE(ParseDate("2021-3-9"));
  EXPECT_FALSE(ParseDate("2021-03-09x"));
  // Signs and blanks are no digits, even where a number reader would skip or take them.
  for (const char* text : {"+021-03-09", "2021- 3- 9", "2021-03-+9", "2021/03/09", "202a-03-09"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseDate(text));
  }
  // This has 19 characters, as many as a valid text, so the length alone does not give it away.
  EXPECT_FALSE(ParseDateTime("2021-03-09 8:30:000"));
  EXPECT_FALSE(ParseDateTime("2021-03-09 +8:30:00"));
  EXPECT_FALSE(ParseDateTime("2021-03-09T08:30:00"));
  auto t = ParseDateTime("2021-03-09 08:30:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatDateTime(*t), "2021-03-09 08:30:00");
  EXPECT_FALSE(ParseDateTime("2021-03-09 24:00:00"));
}

TEST(ClockTest, LocalTimesBeyondTheRangeStandAtItsEnds) {
  // "Never" as some tables write it, and its mirror, instead of wrapping round to another century.
  EXPECT_EQ(FromLocal(9999, 12, 31, 23, 59, 59), TimePoint::max());
  EXPECT_EQ(FromLocal(Date{9999, 12, 31}), TimePoint::max());
  EXPECT_EQ(FromLocal(1000, 1, 1), TimePoint::min());
  // A date just inside the range comes back unchanged.
  EXPECT_EQ(FormatDate(ToLocal(FromLocal(2261, 12, 31)).date()), "2261-12-31");
}

// The offset is the one in force at that moment: summer time, half hours, west of UTC.
TEST(ClockTest, TimesWithTheirOffsetAndTheZonesName) {
  struct Case {
    const char* zone;
    int64_t unix_seconds;
    const char* want;
  } cases[] = {
      {"Asia/Shanghai", 1797696600, "2026-12-20T00:10:00+08:00"},
      {"UTC", 1797696600, "2026-12-19T16:10:00+00:00"},
      {"Asia/Kolkata", 1797696600, "2026-12-19T21:40:00+05:30"},
      {"America/St_Johns", 1797696600, "2026-12-19T12:40:00-03:30"},
      {"America/St_Johns", 1782000000, "2026-06-20T21:30:00-02:30"},
  };
  // The second moment is midnight UTC on 2026-06-21. Summer time puts St_Johns at -02:30 then, not
  // -03:30, so it shows 21:30 of the day before.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unix_seconds));
    testsupport::UseTimeZone(c.zone);
    EXPECT_EQ(FormatDateTimeWithOffset(TimePoint(std::chrono::seconds(c.unix_seconds))), c.want);
    EXPECT_EQ(LocalZoneName(), c.zone);
  }
  testsupport::UseTimeZone("Asia/Shanghai");
}

}  // namespace
}  // namespace platform
