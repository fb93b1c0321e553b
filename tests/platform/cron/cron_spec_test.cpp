/*
 * Checks cron specs from text to fire times: ParseSpec turns a spec into one bit mask per field
 * plus two wildcard flags, and NextRun, LatestRun and Matches work on that schedule. The parsing
 * cases compare masks built by Bits and Span, and the search cases go through MustParse and
 * compare local times. Expected times are wall times, so they depend on the time zone the fixture
 * sets.
 */
#include "platform/cron/cron_spec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/manual_clock.h"

namespace platform::cron {
namespace {

class CronSpecTest : public ::testing::Test {
 protected:
  // The case tables call At inside the test bodies, hence after this. A table at namespace scope
  // would be converted before the zone is set.
  void SetUp() override { testsupport::UseTimeZone("Asia/Shanghai"); }
};

// Builds a mask with bit v set for each value v, so Bits({1, 3}) is 2 + 8 = 10. Values must lie in
// 0-63, since a wider shift is undefined.
uint64_t Bits(std::initializer_list<int> values) {
  uint64_t b = 0;
  for (int v : values) b |= uint64_t{1} << v;
  return b;
}

// Both ends are included when the step lands on them: Span(0, 59, 15) sets bits 0, 15, 30 and 45.
// The step must be positive or the loop does not advance.
uint64_t Span(int from, int to, int step = 1) {
  uint64_t b = 0;
  for (int v = from; v <= to; v += step) b |= uint64_t{1} << v;
  return b;
}

// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one. After a failed parse the test therefore goes on with whatever value the result
// holds.
Schedule MustParse(const std::string& spec) {
  auto r = ParseSpec(spec);
  EXPECT_FALSE(r.err) << r.err.text();
  return r.value;
}

TEST_F(CronSpecTest, ParsesFieldForms) {
  struct Case {
    const char* spec;
    uint64_t second, minute, hour, dom, month, dow;
    bool dom_wild, dow_wild;
  };
  const std::vector<Case> cases = {
      {"0 0 12 * * 0 ", Bits({0}), Bits({0}), Bits({12}), Span(1, 31), Span(1, 12), Bits({0}), true, false},
      {"0 */1 7-23 * * * ", Bits({0}), Span(0, 59), Span(7, 23), Span(1, 31), Span(1, 12), Span(0, 6), true, true},
      {"0 0 11-19/1 * * * ", Bits({0}), Bits({0}), Span(11, 19), Span(1, 31), Span(1, 12), Span(0, 6), true, true},
      {"0 30 08 * * *", Bits({0}), Bits({30}), Bits({8}), Span(1, 31), Span(1, 12), Span(0, 6), true, true},
      {"  0   5  0 * *  ", Bits({0}), Bits({5}), Bits({0}), Span(1, 31), Span(1, 12), Span(0, 6), true, true},
      {"1,,3,5-6 0 0 ? * ?", Bits({1, 3, 5, 6}), Bits({0}), Bits({0}), Span(1, 31), Span(1, 12), Span(0, 6), true,
       true},
      {"*/15 10/20 0-23/6 1 1 0", Span(0, 59, 15), Bits({10, 30, 50}), Bits({0, 6, 12, 18}), Bits({1}), Bits({1}),
       Bits({0}), false, false},
      {"0 0 0 * JAN-mar,Dec sun,Sat", Bits({0}), Bits({0}), Bits({0}), Span(1, 31), Bits({1, 2, 3, 12}), Bits({0, 6}),
       true, false},
      {"0 0 0 * feb/3 MON-fri/2", Bits({0}), Bits({0}), Bits({0}), Span(1, 31), Bits({2, 5, 8, 11}), Bits({1, 3, 5}),
       true, false},
      {"059 0009 023 031 012 006", Bits({59}), Bits({9}), Bits({23}), Bits({31}), Bits({12}), Bits({6}), false, false},
      {"0 0 0 */40 * *", Bits({0}), Bits({0}), Bits({0}), Bits({1}), Span(1, 12), Span(0, 6), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const Schedule s = MustParse(c.spec);
    EXPECT_EQ(s.second, c.second);
    EXPECT_EQ(s.minute, c.minute);
    EXPECT_EQ(s.hour, c.hour);
    EXPECT_EQ(s.day_of_month, c.dom);
    EXPECT_EQ(s.month, c.month);
    EXPECT_EQ(s.day_of_week, c.dow);
    EXPECT_EQ(s.day_of_month_wildcard, c.dom_wild);
    EXPECT_EQ(s.day_of_week_wildcard, c.dow_wild);
  }
}

TEST_F(CronSpecTest, RejectsMalformedSpecsNamingSpecAndReason) {
  struct Case {
    const char* spec;
    const char* reason;
  };
  // Names belong to their own field, so "mon" is refused as an hour and "jan" as a weekday. The
  // twenty-digit number is reported as 1000000: large values are capped while being read, so they
  // end in a range error and not in an overflow.
  const std::vector<Case> cases = {
      {"", "expected 6 fields, found 0"},
      {"0 0 0 *", "expected 6 fields, found 4"},
      {"0 0 0 * * * *", "expected 6 fields, found 7"},
      {"60 0 0 * * *", "second: value 60 out of range 0-59"},
      {"0 60 0 * * *", "minute: value 60 out of range 0-59"},
      {"0 0 24 * * *", "hour: value 24 out of range 0-23"},
      {"0 0 0 0 * *", "day of month: value 0 out of range 1-31"},
      {"0 0 0 32 * *", "day of month: value 32 out of range 1-31"},
      {"0 0 0 * 13 *", "month: value 13 out of range 1-12"},
      {"0 0 0 * 0 *", "month: value 0 out of range 1-12"},
      {"0 0 0 * * 7", "day of week: value 7 out of range 0-6"},
      {"0 0 20-10 * * *", "hour: range start 20 after its end 10"},
      {"0 0 1-2-3 * * *", "hour: more than one \"-\""},
      {"0 0 */2/3 * * *", "hour: more than one \"/\""},
      {"0 0 x * * *", "hour: not a number or name \"x\""},
      {"0 0 mon * * *", "hour: not a number or name \"mon\""},
      {"0 0 0 * * jan", "day of week: not a number or name \"jan\""},
      {"0 0 0 * january *", "month: not a number or name \"january\""},
      {"-1 0 0 * * *", "second: negative number \"-1\""},
      {"0 0 0 * * */mon", "day of week: step: not a number or name \"mon\""},
      {"0 0 12a * * *", "hour: not a number \"12a\""},
      {"0 0 */0 * * *", "hour: step must be at least 1"},
      {"0 0 1/ * * *", "hour: step: empty value"},
      {"0 0 1- * * *", "hour: empty value"},
      {"0 0 99999999999999999999 * * *", "hour: value 1000000 out of range 0-23"},
      {"0 0 *-3 * * *", "hour: not a number or name \"*\""},
      {"0 0 0 * * +1", "day of week: signed number \"+1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const auto r = ParseSpec(c.spec);
    ASSERT_TRUE(r.err);
    // Anchored at position 0, so the message must open with the spec exactly as given; the reason
    // may stand anywhere in the text.
    EXPECT_EQ(r.err.text().rfind(std::string("cron spec \"") + c.spec + "\": ", 0), 0u) << r.err.text();
    EXPECT_NE(r.err.text().find(c.reason), std::string::npos) << r.err.text();
  }
}

TEST_F(CronSpecTest, NegativeNumberInARangeIsAnError) {
  EXPECT_TRUE(ParseSpec("0 0 0 * * 1--2").err);
  EXPECT_TRUE(ParseSpec("0 0 0 * * -2").err);
}

// The milliseconds place a start between two whole seconds, to show that results land on a full
// second: from 00:04:59.600 the next run is 00:05:00.
TimePoint At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return FromLocal(y, mo, d, h, mi, s) + std::chrono::milliseconds(ms);
}

// Gives "none" when the search finds no time, so a case can expect that like any other string.
std::string Next(const std::string& spec, TimePoint from) {
  const auto n = NextRun(MustParse(spec), from);
  return n ? FormatDateTime(*n) : "none";
}

// 2021-03-09 is a Tuesday; 2021-03-14 a Sunday.
TEST_F(CronSpecTest, NextRunEdgeCases) {
  struct Case {
    const char* name;
    const char* spec;
    TimePoint from;
    const char* expected;
  };
  // When both day fields are restricted, either one is enough: "0 0 0 1 * 0" from Tuesday 9 March
  // gives Sunday the 14th, not 1 April. From Sunday 28 March at midnight it gives 1 April, because
  // a start that is itself a fire time does not count. When one day field is a wildcard, only the
  // other decides, as in the rows for Sundays and for February 29. A lone comma parses to an empty
  // mask, which no second can match.
  const std::vector<Case> cases = {
      {"just before companyTryOut", "0 5 0 * * *", At(2021, 3, 9, 0, 4, 59, 600), "2021-03-09 00:05:00"},
      {"just after companyTryOut", "0 5 0 * * *", At(2021, 3, 9, 0, 5, 0, 200), "2021-03-10 00:05:00"},
      {"exactly at a fire time is not again", "0 5 0 * * *", At(2021, 3, 9, 0, 5, 0), "2021-03-10 00:05:00"},
      {"sundays only despite day-of-month *", "0 0 12 * * 0 ", At(2021, 3, 9, 0, 0, 0), "2021-03-14 12:00:00"},
      {"sunday after sunday noon", "0 0 12 * * 0 ", At(2021, 3, 14, 12, 0, 0), "2021-03-21 12:00:00"},
      {"leading zero hour", "0 30 08 * * *", At(2021, 3, 9, 8, 29, 59), "2021-03-09 08:30:00"},
      {"leading zero hour next day", "0 30 08 * * *", At(2021, 3, 9, 8, 30, 0), "2021-03-10 08:30:00"},
      {"oneMinute starts at 07:00", "0 */1 7-23 * * * ", At(2021, 3, 9, 6, 59, 0), "2021-03-09 07:00:00"},
      {"oneMinute at 23:59", "0 */1 7-23 * * * ", At(2021, 3, 9, 23, 58, 0), "2021-03-09 23:59:00"},
      {"oneMinute skips the night", "0 */1 7-23 * * * ", At(2021, 3, 9, 23, 59, 0), "2021-03-10 07:00:00"},
      {"oneMinute not at midnight", "0 */1 7-23 * * * ", At(2021, 3, 9, 0, 0, 0), "2021-03-09 07:00:00"},
      {"hourly after the last hour", "0 0 11-19/1 * * * ", At(2021, 3, 9, 19, 0, 0), "2021-03-10 11:00:00"},
      {"hourly in the window", "0 5 11-19/1 * * * ", At(2021, 3, 9, 12, 5, 0), "2021-03-09 13:05:00"},
      {"day 1 or sunday", "0 0 0 1 * 0", At(2021, 3, 9, 0, 0, 0), "2021-03-14 00:00:00"},
      {"day 1 or sunday, the first", "0 0 0 1 * 0", At(2021, 3, 28, 0, 0, 0), "2021-04-01 00:00:00"},
      {"feb 29 in the next leap year", "0 0 0 29 2 *", At(2021, 3, 9, 0, 0, 0), "2024-02-29 00:00:00"},
      {"feb 30 never", "0 0 0 30 2 *", At(2021, 3, 9, 0, 0, 0), "none"},
      {"31st skips short months", "0 0 0 31 * *", At(2021, 4, 1, 0, 0, 0), "2021-05-31 00:00:00"},
      {"empty second field never", ", 0 0 * * *", At(2021, 3, 9, 0, 0, 0), "none"},
      {"year end carry", "0 0 0 1 1 *", At(2021, 12, 31, 23, 59, 59, 999), "2022-01-01 00:00:00"},
      {"day 29 or monday, february only", "0 0 0 29 2 1", At(2019, 3, 1, 0, 0, 0), "2020-02-03 00:00:00"},
      {"day-of-week wildcard: feb 29 of any weekday", "0 0 0 29 2 ?", At(2019, 3, 1, 0, 0, 0), "2020-02-29 00:00:00"},
      {"every second", "* * * * * *", At(2021, 3, 9, 23, 59, 59, 10), "2021-03-10 00:00:00"},
      {"five fields", "0 0 12 * *", At(2021, 3, 9, 12, 0, 0), "2021-03-10 12:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Next(c.spec, c.from), c.expected);
  }
}

TEST_F(CronSpecTest, SearchStopsAtTheEndOfTheFifthYear) {
  const Schedule s = MustParse("0 0 0 29 2 ?");  // day-of-week wildcard: Feb 29 of any weekday
  // The leap day of 2020 is already past at this start, so the answer lies four calendar years on,
  // inside the search limit.
  EXPECT_EQ(FormatDateTime(*NextRun(s, At(2020, 3, 1, 0, 0, 0))), "2024-02-29 00:00:00");
  // From 2097 the next Feb 29 is 2104 (2100 is no leap year): beyond 2097 + 5.
  EXPECT_FALSE(NextRun(s, At(2097, 1, 1, 0, 0, 0)).has_value());
  // The last second of the fifth year is still searched.
  EXPECT_EQ(Next("59 59 23 31 12 *", At(2021, 1, 1, 0, 0, 0)), "2021-12-31 23:59:59");
  // Starting exactly on the fire time moves the result a full year ahead.
  EXPECT_EQ(Next("59 59 23 31 12 *", At(2021, 12, 31, 23, 59, 59)), "2022-12-31 23:59:59");
  EXPECT_EQ(Next("0 0 0 1 1 *", At(2026, 1, 1, 0, 0, 0)), "2027-01-01 00:00:00");
}

TEST_F(CronSpecTest, ConsecutiveRunsOfEverySecond) {
  const Schedule s = MustParse("* * * * * *");
  TimePoint t = At(2021, 3, 9, 10, 0, 0);
  // Each result is the next start, so this works only because NextRun returns a strictly later
  // time; otherwise t would stay where it is.
  for (int i = 1; i <= 3; ++i) {
    t = *NextRun(s, t);
    EXPECT_EQ(t, At(2021, 3, 9, 10, 0, i));
  }
}

TEST_F(CronSpecTest, MatchesFollowsTheDayRule) {
  struct Case {
    const char* spec;
    TimePoint at;
    bool matches;
  };
  // For "0 0 0 1 * 0", 14 March matches as a Sunday and 1 April as the first of the month, while 2
  // April is a Friday and neither. The last row fails on the seconds alone: 23:59:01 lies in an
  // allowed minute, but only second 0 is set.
  const std::vector<Case> cases = {
      {"0 0 12 * * 0 ", At(2021, 3, 14, 12, 0, 0), true},     {"0 0 12 * * 0 ", At(2021, 3, 9, 12, 0, 0), false},
      {"0 0 0 1 * 0", At(2021, 3, 14, 0, 0, 0), true},        {"0 0 0 1 * 0", At(2021, 4, 1, 0, 0, 0), true},
      {"0 0 0 1 * 0", At(2021, 4, 2, 0, 0, 0), false},        {"0 */1 7-23 * * * ", At(2021, 3, 9, 6, 59, 0), false},
      {"0 */1 7-23 * * * ", At(2021, 3, 9, 23, 59, 0), true}, {"0 */1 7-23 * * * ", At(2021, 3, 9, 23, 59, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.spec) + " at " + FormatDateTime(c.at));
    EXPECT_EQ(Matches(MustParse(c.spec), ToLocal(c.at)), c.matches);
  }
}

// The latest fire time of a window, as the catch-up of missed runs asks for it: only the last of
// many, none when the window holds none, its upper end included and its lower end not.
TEST_F(CronSpecTest, LatestRunIsTheLastFireTimeOfTheWindow) {
  const struct {
    const char* name;
    const char* spec;
    TimePoint after;
    TimePoint until;
    std::optional<TimePoint> latest;
  } cases[] = {
      {"daily, missed over night", "0 5 0 * * *", At(2031, 3, 10, 0, 0, 0), At(2031, 3, 10, 6, 0, 0),
       At(2031, 3, 10, 0, 5, 0)},
      {"daily, window after it", "0 5 0 * * *", At(2031, 3, 10, 0, 5, 0), At(2031, 3, 10, 6, 0, 0), std::nullopt},
      {"daily, at the window's end", "0 5 0 * * *", At(2031, 3, 9, 23, 0, 0), At(2031, 3, 10, 0, 5, 0),
       At(2031, 3, 10, 0, 5, 0)},
      {"every minute, a backlog", "0 */1 7-23 * * * ", At(2031, 3, 9, 20, 0, 0), At(2031, 3, 10, 6, 0, 0),
       At(2031, 3, 9, 23, 59, 0)},
      {"every minute, none at night", "0 */1 7-23 * * * ", At(2031, 3, 10, 0, 0, 0), At(2031, 3, 10, 6, 0, 0),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing optionals covers both outcomes, an empty window included. In the backlog row, 239
    // fire times from 20:01 to 23:59 fall in the window, and just the last is returned, since the
    // night hours up to 06:00 add none.
    EXPECT_EQ(LatestRun(MustParse(c.spec), c.after, c.until), c.latest);
  }
}

}  // namespace
}  // namespace platform::cron
