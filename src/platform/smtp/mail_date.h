// The Date header value: RFC 5322 form in local time with a numeric zone, "Tue, 09 Mar 2021 08:30:00 +0800".
#pragma once

#include <string>

#include "platform/time/clock.h"

namespace platform::smtp {

std::string FormatMailDate(TimePoint t);

}  // namespace platform::smtp
