// The Chinese name of today's weekday, for the weekly data-entry reminder.
#pragma once

#include <string>

namespace utils {

// "周一" to "周日" for the local weekday of platform::Now().
std::string GetWeekDay();

}  // namespace utils
