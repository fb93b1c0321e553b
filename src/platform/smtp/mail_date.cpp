/*
 * Breaks the time down in the machine's local zone and spells day and month from fixed English
 * tables, so the process locale cannot alter the header.
 */
#include "platform/smtp/mail_date.h"

#include <cstdio>
#include <ctime>

namespace platform::smtp {

std::string FormatMailDate(TimePoint t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  const long offset = tm.tm_gmtoff / 60;
  // The sign is kept apart from the digits, as -30 / 60 is 0 and would lose it: -12600 seconds
  // give -210, then 210, printed as -0330.
  const long zone = offset < 0 ? -offset : offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+',
                zone / 60, zone % 60);
  return buf;
}

}  // namespace platform::smtp
