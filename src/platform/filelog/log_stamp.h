// The local time stamp of log lines: "2021/03/09 08:30:00.123" (task log, query log) or, without the
// fraction of a second, "2021/03/09 08:30:00" (request log entries and their error reports).
#pragma once

#include <string>

#include "platform/time/clock.h"

namespace platform::filelog {

enum class StampPrecision { kMilliseconds, kSeconds };

std::string FormatLogStamp(TimePoint t, StampPrecision precision = StampPrecision::kMilliseconds);

// Appends the stamp of a time already broken down, so a line's writer converts its time once for the
// stamp and for its own day test.
void AppendLogStamp(std::string& out, const LocalTime& local, StampPrecision precision = StampPrecision::kMilliseconds);

}  // namespace platform::filelog
