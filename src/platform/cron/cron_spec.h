// Cron specs with a seconds field: parsing into per-field value sets, matching a local time, and the
// search for the next run time. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/error.h"
#include "platform/time/clock.h"

namespace platform::cron {

// For each field a bit set of the values it allows (bit n = value n).
struct Schedule {
  uint64_t second = 0;        // 0..59
  uint64_t minute = 0;        // 0..59
  uint64_t hour = 0;          // 0..23
  uint64_t day_of_month = 0;  // 1..31
  uint64_t month = 0;         // 1..12
  uint64_t day_of_week = 0;   // 0..6, Sunday is 0
  // Whether the day fields were written with "*" or "?"; decides how the two day fields combine.
  bool day_of_month_wildcard = false;
  bool day_of_week_wildcard = false;
};

// Parses "second minute hour day-of-month month [day-of-week]". The error text names the spec and the
// reason, e.g. `cron spec "0 0 25 * * *": hour: value 25 out of range 0-23`.
Result<Schedule> ParseSpec(std::string_view spec);

// Whether the local wall time (whole seconds) is one the schedule fires at.
bool Matches(const Schedule& schedule, const LocalTime& t);

// The earliest whole second strictly later than `after` that matches, in the process's local zone,
// searched up to the end of the fifth year after the year of `after` (and no further than the clock's
// last whole year). A local time skipped by a zone
// change does not exist and never fires; a local time that occurs twice fires at its first occurrence
// only (the repeated occurrence is found only when `after` already lies inside it).
std::optional<TimePoint> NextRun(const Schedule& schedule, TimePoint after);

// The latest time the schedule fires at that is strictly later than `after` and not later than
// `until`, found by walking NextRun forward from `after`; none when it fires nowhere in between.
std::optional<TimePoint> LatestRun(const Schedule& schedule, TimePoint after, TimePoint until);

}  // namespace platform::cron
