#include "utils/week_day.h"

#include <array>
#include <string_view>

#include "platform/time/clock.h"

namespace utils {

std::string GetWeekDay() {
  // Indexed by the C library's weekday, 0 = Sunday.
  static constexpr std::array<std::string_view, 7> kNames = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  return std::string(kNames[static_cast<size_t>(platform::ToLocal(platform::Now()).weekday)]);
}

}  // namespace utils
