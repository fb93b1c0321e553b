// The process clock and local-calendar arithmetic. Every date rule of the service reads time here;
// "now" comes from the current time source, so tests can fix or shift it without waiting.
#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/time_source.h"

namespace platform {

// The calendar years a TimePoint holds whole, in any zone: it counts nanoseconds in 64 bits, which
// reach from September 1677 to April 2262 only. Times outside are refused, never wrapped round.
inline constexpr int kFirstClockYear = 1678;
inline constexpr int kLastClockYear = 2261;

// The current time: CurrentTimeSource().Now(), the system clock unless a test put in its own source.
TimePoint Now();
// When the process started, on the system clock (read as the program is loaded, before any test or
// setting could put in another source).
TimePoint ProcessStartTime();

struct Date {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  auto operator<=>(const Date&) const = default;
};

// A time point broken down in the process's local time zone.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int millisecond = 0;
  int weekday = 0;  // 0 = Sunday
  Date date() const { return {year, month, day}; }
};

LocalTime ToLocal(TimePoint t);
// The local zone as an operator would name it, with its abbreviation and offset at `t`:
// "Asia/Shanghai (CST +0800)". The name is TZ when set, else the zone /etc/localtime links to.
std::string LocalZoneText(TimePoint t);
// The local zone's name alone: TZ when set, else the zone /etc/localtime links to; "local" when neither
// tells.
std::string LocalZoneName();
// The local wall time given; a time skipped by a zone change resolves as the C library's mktime does.
TimePoint FromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
TimePoint FromLocal(Date d);

Date Today();  // the local calendar date of Now()
// Calendar arithmetic with overflow carried forward: 2021-12-31 plus two months is 2022-03-03.
Date AddDays(Date d, int n);
Date AddMonths(Date d, int n);
int DaysInMonth(int year, int month);

std::string FormatDate(Date d);           // 2021-03-09
std::string Yesterday();                  // FormatDate of the local date before Today()
std::string FormatDateTime(TimePoint t);  // 2021-03-09 08:30:00, local time
// 2021-03-09T08:30:00+08:00: local time with its offset from UTC (ISO 8601), for readers elsewhere.
std::string FormatDateTimeWithOffset(TimePoint t);
// How long from `from` until `at`: "in 5d 11h 55m 1s", the larger units left out while zero; a time
// already past is "in 0s".
std::string TimeLeftText(TimePoint from, TimePoint at);
std::optional<Date> ParseDate(std::string_view text);  // 2021-03-09
// 2021-03-09 08:30:00, local time; nullopt also for a year outside kFirstClockYear..kLastClockYear.
std::optional<TimePoint> ParseDateTime(std::string_view text);

}  // namespace platform
