// Fuzz target for the reading of notice times, in the order the entry reminders read them: split,
// then the weekday or the day of the month, then the time of day.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/frequency_notice_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string notice(reinterpret_cast<const char*>(data), size);
  auto parts = services::SplitNoticeTime(notice);
  if (parts.err) return 0;
  (void)services::NoticeWeekVal(parts.value[0]);
  (void)services::NoticeMonthVal(parts.value[0], notice);
  (void)services::NoticeSecondsOfDay(parts.value[1], notice);
  return 0;
}
