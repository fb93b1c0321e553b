// Raw values as they cross the database boundary, the nullable wrappers, and the text conversions
// (`ToStr`, `StrTo`) that reading a value into a record field is built from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error.h"
#include "platform/mysql/value.h"
#include "platform/time/clock.h"

namespace tovrel_tools::orm {

// A time point field; the default-constructed value is the zero time, stored as NULL.
using Time = platform::TimePoint;
inline bool IsZero(Time t) { return t.time_since_epoch().count() == 0; }

// One raw value as the MySQL client takes and gives it: NULL (monostate), boolean, integers, floats,
// text or bytes (one string), a time point.
using Value = platform::mysql::Value;
using Null = std::monostate;

// Nullable wrappers: a value and whether it is set.
struct NullInt64 {
  int64_t Int64 = 0;
  bool Valid = false;
  bool operator==(const NullInt64&) const = default;
};
struct NullFloat64 {
  double Float64 = 0;
  bool Valid = false;
  bool operator==(const NullFloat64&) const = default;
};
struct NullBool {
  bool Bool = false;
  bool Valid = false;
  bool operator==(const NullBool&) const = default;
};
struct NullString {
  std::string String;
  bool Valid = false;
  bool operator==(const NullString&) const = default;
};

inline bool IsNull(const Value& v) { return platform::mysql::IsNull(v); }

// Whether a key value names a row: signed always, unsigned above 0, text when not empty.
inline bool KeyExists(const Value& v) {
  if (auto u = std::get_if<uint64_t>(&v)) return *u > 0;
  if (auto s = std::get_if<std::string>(&v)) return !s->empty();
  return std::holds_alternative<int64_t>(v);
}

// Text form of a raw value: booleans as true/false, floats as their shortest decimal without exponent,
// bytes as text, integers in decimal, a time point in its natural text form.
std::string ToStr(const Value& v);

// Shortest decimal text without exponent: 0.1, 2.5, 3, 1000000000000000000000.
std::string NoExponentText(double v);
std::string NoExponentText(float v);

// The natural text form (%v) of a value, as the query log writes arguments: floats with an exponent
// from a million upward or below one ten-thousandth (1e+06, as platform::FloatText), NULL as <nil>,
// bytes as text.
std::string NaturalText(const Value& v);
void AppendNaturalText(std::string& out, const Value& v);
// 2021-03-09 08:30:00 +0800 CST; the fraction of a second only when not zero.
std::string NaturalTimeText(Time t);
void AppendNaturalTimeText(std::string& out, Time t);

// Reading text as numbers and booleans; unreadable text gives 0 or false.
int64_t StrToInt64(std::string_view s);
uint64_t StrToUint64(std::string_view s);
double StrToFloat64(std::string_view s);
bool StrToBool(std::string_view s);

// Strict forms used for annotation defaults and the nullable wrappers: an error on failure
// ("parsing \"x1\": invalid syntax", "... value out of range"), `out` untouched then.
platform::Error ParseBoolStrict(std::string_view s, bool* out);
platform::Error ParseIntStrict(std::string_view s, int bits, int64_t* out);
platform::Error ParseUintStrict(std::string_view s, int bits, uint64_t* out);
platform::Error ParseFloatStrict(std::string_view s, double* out);

// Time point text as sent for a time argument: 2021-03-09 08:30:00 in the local zone.
std::string TimeArgText(Time t);

}  // namespace tovrel_tools::orm
