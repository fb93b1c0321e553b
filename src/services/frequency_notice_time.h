// Reading the notice time of an indicator (周三 10:30:00 weekly, 15日 10:00:00 monthly) in the steps
// of the entry reminders. Each step's error text is the reminder run's stop text for that fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace services {

// The notice time split at every blank; an empty one or one without a blank is an error.
platform::Result<std::vector<std::string>> SplitNoticeTime(const std::string& noticeTime);

// The weekday name of a weekly notice time: its first part with blanks trimmed, not empty.
platform::Result<std::string> NoticeWeekVal(const std::string& firstPart);

// The day of the month of a monthly notice time, as written (every "日" removed, blanks trimmed) and
// read as an integer.
struct NoticeMonthDay {
  std::string text;
  std::int64_t day = 0;
};
platform::Result<NoticeMonthDay> NoticeMonthVal(const std::string& firstPart, const std::string& noticeTime);

// The time of day (hours:minutes:seconds, signed integers, no range checks, parts after the third
// ignored) as seconds of the day.
platform::Result<std::int64_t> NoticeSecondsOfDay(const std::string& timeText, const std::string& noticeTime);

// Reads a signed decimal integer (an optional sign and digits, nothing else).
platform::Result<std::int64_t> ReadInteger(std::string_view text);

}  // namespace services
