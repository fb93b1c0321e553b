/*
 * Converts between time points and the local calendar through the C library's zone rules, and does
 * date arithmetic on plain calendar days, where no zone plays a part. Now() asks the current time
 * source, and Today() and Yesterday() build on it, while the process start is read from the system
 * clock directly. Parsing checks the shape of a text first, then its ranges, and converts last,
 * because the digit reader relies on the shape having been checked.
 */
#include "platform/time/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {
using std::chrono::system_clock;
}  // namespace

TimePoint Now() { return CurrentTimeSource().Now(); }

namespace {
// Initialised with the other statics of the program, before main.
const TimePoint kProcessStart = system_clock::now();
}  // namespace

TimePoint ProcessStartTime() { return kProcessStart; }

LocalTime ToLocal(TimePoint t) {
  const auto since = t.time_since_epoch();
  // Floor rather than truncation, for times before 1970: -0.25 s becomes second -1 with 750 ms
  // left over, so the milliseconds never turn negative.
  auto secs = std::chrono::floor<std::chrono::seconds>(since);
  const std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  localtime_r(&tt, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.weekday = tm.tm_wday;
  lt.millisecond = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since - secs).count());
  return lt;
}

namespace {

std::string zoneName() {
  // An empty TZ counts as unset here. A leading colon, which TZ may carry, is not part of the
  // name: ":Asia/Shanghai" gives "Asia/Shanghai".
  if (const char* tz = std::getenv("TZ"); tz && *tz) return tz[0] == ':' ? tz + 1 : tz;
  std::error_code ec;
  const std::string target = std::filesystem::read_symlink("/etc/localtime", ec).string();
  const size_t at = target.find("zoneinfo/");
  // When the path is no symbolic link, the call reports it through ec instead of throwing, and the
  // name falls back to "local".
  if (ec || at == std::string::npos) return "local";
  // 9 is the length of "zoneinfo/", so what follows it in the link's target is the zone name.
  return target.substr(at + 9);
}

}  // namespace

std::string LocalZoneName() { return zoneName(); }

std::string LocalZoneText(TimePoint t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char abbreviation[64] = {};
  std::strftime(abbreviation, sizeof abbreviation, "%Z %z", &tm);
  return zoneName() + " (" + abbreviation + ")";
}

TimePoint FromLocal(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime find out whether daylight saving time applies on that date; a fixed 0 or 1
  // could move the result by an hour.
  tm.tm_isdst = -1;
  // A time point holds nanoseconds, about 292 years either side of 1970: a date beyond that (the
  // 9999-12-31 some tables use for "never") stands at the end of the range instead of wrapping.
  const std::time_t seconds = std::mktime(&tm);
  // The bounds are compared in whole seconds, before from_time_t scales the value to the clock's
  // finer unit, where it would overflow.
  constexpr auto kLast = std::chrono::duration_cast<std::chrono::seconds>(TimePoint::max().time_since_epoch());
  constexpr auto kFirst = std::chrono::duration_cast<std::chrono::seconds>(TimePoint::min().time_since_epoch());
  if (seconds >= kLast.count()) return TimePoint::max();
  if (seconds <= kFirst.count()) return TimePoint::min();
  return system_clock::from_time_t(seconds);
}

TimePoint FromLocal(Date d) { return FromLocal(d.year, d.month, d.day); }

Date Today() { return ToLocal(Now()).date(); }

int DaysInMonth(int year, int month) {
  using namespace std::chrono;
  return static_cast<int>(static_cast<unsigned>(
      year_month_day_last(std::chrono::year(year), month_day_last(std::chrono::month(month))).day()));
}

namespace {

Date fromSysDays(std::chrono::sys_days days) {
  const std::chrono::year_month_day ymd(days);
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::chrono::sys_days daysOf(int year, int month, int day) {
  using namespace std::chrono;
  // Normalise the month first, then let an overflowing day run into the following months.
  int m0 = month - 1;
  // Month 14 gives m0 = 13, so the year goes up by one and the month becomes February. Month 0
  // gives m0 = -1: (11 + 1) / 12 takes one year off, and the month becomes December.
  year += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
  m0 = ((m0 % 12) + 12) % 12;
  // Counting from the first of the month lets any day number through: 31 February 2022 is 1
  // February plus 30 days, which is 3 March.
  return sys_days(std::chrono::year(year) / std::chrono::month(m0 + 1) / 1) + days(day - 1);
}

}  // namespace

Date AddDays(Date d, int n) { return fromSysDays(daysOf(d.year, d.month, d.day) + std::chrono::days(n)); }

// The month may leave 1..12 in either direction here, since daysOf brings it back into range and
// adjusts the year.
Date AddMonths(Date d, int n) { return fromSysDays(daysOf(d.year, d.month + n, d.day)); }

std::string FormatDate(Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string FormatDateTime(TimePoint t) {
  const LocalTime lt = ToLocal(t);
  char buf[80];  // room for six ints of any value: the compiler cannot know the fields' ranges
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", lt.year, lt.month, lt.day, lt.hour, lt.minute,
                lt.second);
  return buf;
}

std::string TimeLeftText(TimePoint from, TimePoint at) {
  long long s = std::chrono::duration_cast<std::chrono::seconds>(at - from).count();
  if (s < 0) s = 0;
  // 474901 s is 5 days; 131 whole hours leave 11, 7915 whole minutes leave 55, and 1 second
  // remains.
  const long long d = s / 86400, h = s / 3600 % 24, m = s / 60 % 60, sec = s % 60;
  std::string text = "in ";
  if (d > 0) text += std::to_string(d) + "d ";
  // Once a larger unit is shown the smaller ones follow even at zero, so exactly one day reads "in
  // 1d 0h 0m 0s".
  if (d > 0 || h > 0) text += std::to_string(h) + "h ";
  if (d > 0 || h > 0 || m > 0) text += std::to_string(m) + "m ";
  return text + std::to_string(sec) + "s";
}

std::string FormatDateTimeWithOffset(TimePoint t) {
  const std::time_t tt = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  std::tm tm{};
  localtime_r(&tt, &tm);
  // The offset from the same breakdown as the wall time, so the two always belong together.
  const long offset = tm.tm_gmtoff;
  // The sign is taken off first, or both quotients would carry it: -12600 s becomes '-' with 3 and
  // 30, written "-03:30".
  const long whole = offset < 0 ? -offset : offset;
  char buf[96];  // room for six ints of any value: the compiler cannot know the fields' ranges
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', whole / 3600, whole / 60 % 60);
  return buf;
}

namespace {

// Whether `text` matches `form`, where '9' stands for any decimal digit and every other character for itself.
bool fitsForm(std::string_view text, std::string_view form) {
  if (text.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (form[i] == '9' ? !digit : text[i] != form[i]) return false;
  }
  return true;
}

// Checks nothing itself: the caller must have matched the text with fitsForm, so that these
// positions exist and hold digits.
int digits(std::string_view text, size_t at, size_t count) {
  int v = 0;
  for (size_t i = at; i < at + count; ++i) v = v * 10 + (text[i] - '0');
  return v;
}

}  // namespace

std::optional<Date> ParseDate(std::string_view text) {
  if (!fitsForm(text, "9999-99-99")) return std::nullopt;
  const int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  // The month is tested before DaysInMonth is asked, which needs one in 1..12. 2023-02-29 is
  // refused because that month has 28 days.
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  return Date{y, m, d};
}

std::optional<TimePoint> ParseDateTime(std::string_view text) {
  if (!fitsForm(text, "9999-99-99 99:99:99")) return std::nullopt;
  const auto date = ParseDate(text.substr(0, 10));
  // The year limits belong to time points, not to dates: ParseDate accepts 9999-12-31, while the
  // same day with a time is refused here.
  if (!date || date->year < kFirstClockYear || date->year > kLastClockYear) return std::nullopt;
  const int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  // Upper bounds are enough, as two digits cannot be negative. A leap second written as 60 is
  // refused.
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  return FromLocal(date->year, date->month, date->day, h, mi, s);
}

// Steps back one calendar day rather than 24 hours, so a day of 23 or 25 hours at a zone change
// cannot give the wrong date.
std::string Yesterday() { return FormatDate(AddDays(Today(), -1)); }

}  // namespace platform
