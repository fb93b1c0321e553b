// Raw values as they cross the client boundary, both as statement arguments and as column values.
//   monostate  NULL
//   bool       argument only (sent as TINYINT); columns never yield it
//   int64_t    signed integer columns (TINYINT..BIGINT)
//   uint64_t   UNSIGNED integer columns and YEAR
//   float      FLOAT columns
//   double     DOUBLE columns
//   string     bytes: DECIMAL, text, blob, BIT, JSON, ENUM, SET, TIME columns, and DATE/DATETIME/
//              TIMESTAMP as "2021-03-09" / "2021-03-09 08:30:00[.ffffff]" when parseTime is off
//   TimePoint  DATE/DATETIME/TIMESTAMP when parseTime is on, read in the pool's loc zone (a zero date
//              gives TimePoint{}); as an argument it is sent as a DATETIME in the loc zone
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/time/clock.h"

namespace platform::mysql {

using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, float, double, std::string, TimePoint>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace platform::mysql
