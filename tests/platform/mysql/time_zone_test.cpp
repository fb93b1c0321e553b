/*
 * Checks the conversion between instants and wall times in both directions, for zones loaded by
 * name and for the local zone. Named zones are held against fixed offsets and abbreviations, the
 * local zone against localtime_r. The local zone is set to Europe/Berlin during static
 * initialisation, before main runs a test, so results don't depend on the machine's setting. Wall
 * times that summer time skips or repeats, instants before 1970 and names that must not load are
 * covered too.
 */
#include "platform/mysql/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace platform::mysql {
namespace {

// The local zone of this program is one with summer time, set before anything reads it.
const bool kLocalZoneSet = [] {
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library take over the changed TZ.
  tzset();
  return true;
}();

TimePoint utc(int y, int mo, int d, int h, int mi, int s) { return TimeZone::Utc().FromCivil(y, mo, d, h, mi, s); }

TEST(TimeZone, NamedZonesGiveOffsetAndAbbreviation) {
  struct Case {
    const char* zone;
    TimePoint at;
    int hour, offset;
    const char* abbreviation;
  } cases[] = {
      {"Asia/Shanghai", utc(2021, 3, 9, 0, 30, 0), 8, 8 * 3600, "CST"},
      {"America/New_York", utc(2021, 1, 15, 12, 0, 0), 7, -5 * 3600, "EST"},
      {"America/New_York", utc(2021, 7, 15, 12, 0, 0), 8, -4 * 3600, "EDT"},
      {"UTC", utc(2021, 7, 15, 12, 0, 0), 12, 0, "UTC"},
  };
  // Each case goes both ways: 12:00 UTC in New York is 07:00 in January at -5 hours and 08:00 in
  // July at -4, and FromCivil must lead back to the same instant.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    auto z = TimeZone::Load(c.zone);
    ASSERT_FALSE(z.err) << z.err.text();
    CivilTime t = z.value.ToCivil(c.at);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.utc_offset_seconds, c.offset);
    EXPECT_EQ(t.abbreviation, c.abbreviation);
    EXPECT_EQ(z.value.FromCivil(t.year, t.month, t.day, t.hour, t.minute, t.second), c.at);
  }
}

TEST(TimeZone, KeepsMicrosecondsAndDatesBefore1970) {
  auto z = TimeZone::Load("Asia/Shanghai").value;
  // The instant lies before the epoch, so its count is negative; the fraction must still come back
  // as 123456 and not borrow from the second.
  TimePoint t = z.FromCivil(1965, 12, 31, 23, 59, 58, 123456);
  CivilTime c = z.ToCivil(t);
  EXPECT_EQ(c.year, 1965);
  EXPECT_EQ(c.day, 31);
  EXPECT_EQ(c.second, 58);
  EXPECT_EQ(c.microsecond, 123456);
}

TEST(TimeZone, LocalFollowsTheCLibrary) {
  ASSERT_TRUE(kLocalZoneSet);
  const TimeZone local = TimeZone::Local();
  EXPECT_EQ(local.name(), "Local");
  // Berlin changes its clocks at 01:00 UTC on 28 March and 31 October 2021. Each change is tested
  // in the second before it and at the change itself.
  const TimePoint instants[] = {utc(2021, 1, 15, 12, 0, 0),  utc(2021, 3, 28, 0, 59, 59),  utc(2021, 3, 28, 1, 0, 0),
                                utc(2021, 7, 1, 22, 30, 0),  utc(2021, 10, 31, 0, 59, 59), utc(2021, 10, 31, 1, 0, 0),
                                utc(1969, 12, 31, 23, 0, 0), utc(2036, 6, 1, 0, 0, 0)};
  for (const TimePoint t : instants) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    SCOPED_TRACE(tt);
    std::tm tm{};
    localtime_r(&tt, &tm);
    const CivilTime c = local.ToCivil(t);
    EXPECT_EQ(c.hour, tm.tm_hour);
    EXPECT_EQ(c.day, tm.tm_mday);
    EXPECT_EQ(c.utc_offset_seconds, tm.tm_gmtoff);
    EXPECT_EQ(c.abbreviation, tm.tm_zone);
  }
  // Wall times read back: an ordinary one, one skipped in spring and one repeated in autumn, both
  // with the offset in force just before.
  EXPECT_EQ(local.FromCivil(2021, 7, 2, 0, 30, 0), utc(2021, 7, 1, 22, 30, 0));
  // 02:30 does not exist on this day. Read with the winter offset of one hour it is 01:30 UTC,
  // which the clock shows as 03:30.
  EXPECT_EQ(local.FromCivil(2021, 3, 28, 2, 30, 0), utc(2021, 3, 28, 1, 30, 0));
  // 02:30 comes twice on this day; the summer offset of two hours picks the first, 00:30 UTC.
  EXPECT_EQ(local.FromCivil(2021, 10, 31, 2, 30, 0), utc(2021, 10, 31, 0, 30, 0));
}

TEST(TimeZone, RejectsUnknownNamesAndPathsOutOfTheZoneFolder) {
  // "Asia" is a folder in the usual zone database, not a zone, so it has to fail like a name that
  // doesn't exist.
  for (const char* name : {"Mars/Olympus", "../../etc/passwd", "/etc/localtime", "Asia"}) {
    SCOPED_TRACE(name);
    auto z = TimeZone::Load(name);
    ASSERT_TRUE(z.err);
    EXPECT_EQ(z.err.text(), std::string("unknown time zone ") + name);
  }
}

}  // namespace
}  // namespace platform::mysql
