/*
 * Checks that a mail date is rendered in the process's current time zone, by formatting one
 * instant under four zones and comparing exact strings.
 */
#include "platform/smtp/mail_date.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

namespace platform::smtp {
namespace {

TEST(MailDateTest, Rfc5322FormWithNumericZone) {
  // 2021-03-09 00:30:00 UTC
  const TimePoint t = std::chrono::system_clock::from_time_t(1615249800);
  struct Case {
    const char* tz;
    const char* expected;
  } cases[] = {
      {"CST-8", "Tue, 09 Mar 2021 08:30:00 +0800"},
      {"UTC0", "Tue, 09 Mar 2021 00:30:00 +0000"},
      {"EST5", "Mon, 08 Mar 2021 19:30:00 -0500"},
      {"IST-5:30", "Tue, 09 Mar 2021 06:00:00 +0530"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    // POSIX TZ offsets count westward, so CST-8 means UTC+8: 00:30 UTC reads 08:30 +0800.
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(FormatMailDate(t), c.expected);
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace platform::smtp
