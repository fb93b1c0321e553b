// A time zone in which time values cross the database boundary: the process's local zone, UTC, or a
// named zone read from the system's zone files. Cheap to copy; immutable, so safe to share.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/time/clock.h"

namespace platform::mysql {

// A time point broken down in a zone.
struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int microsecond = 0;
  int utc_offset_seconds = 0;  // east of UTC
  std::string abbreviation;    // "CST", "UTC", "+08" ...
};

class TimeZone {
 public:
  TimeZone();  // UTC
  static TimeZone Utc();
  static TimeZone Local();
  // "UTC" and "" give UTC, "Local" the process's local zone, anything else a zone file name.
  static Result<TimeZone> Load(std::string_view name);

  const std::string& name() const;
  CivilTime ToCivil(TimePoint t) const;
  // The wall time given, read in this zone; a skipped or repeated wall time takes the offset in force
  // just before it.
  TimePoint FromCivil(int year, int month, int day, int hour, int minute, int second, int microsecond = 0) const;

  struct Impl;

 private:
  explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace platform::mysql
