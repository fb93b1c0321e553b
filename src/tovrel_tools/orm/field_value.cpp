/*
 * Converts raw values into the nullable wrappers and into time points, and time points into text.
 * The ReadNullable overloads build the result in a local and assign the target last, which is how
 * a refused value leaves it untouched; the text overload has a fallback for other kinds and so
 * never refuses.
 */
#include "tovrel_tools/orm/field_value.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/text/text.h"

namespace tovrel_tools::orm::detail {
namespace {

std::string rfc3339(Time t) {
  const auto since = t.time_since_epoch();
  // Rounds down, not toward zero, so the fraction is not negative before the epoch: -0.5 s gives
  // second -1 and 500000000 ns.
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  const auto frac = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  const std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  // Nine padded digits lose their trailing zeros: 120000000 ns becomes ".12". The loop stops
  // because a nonzero fraction has a nonzero digit.
  if (frac != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  const long off = tm.tm_gmtoff;
  if (off == 0) return out + "Z";
  // The sign is printed separately, so the division needs a positive offset: -12600 gives 3 and
  // 30, printed "-03:30".
  const long a = off < 0 ? -off : off;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
  return out + buf;
}

}  // namespace

bool ReadNullable(NullInt64& t, const Value& v) {
  int64_t out = 0;
  if (auto i = std::get_if<int64_t>(&v)) {
    out = *i;
  } else if (auto u = std::get_if<uint64_t>(&v)) {
    // A larger unsigned value would turn negative in the cast below.
    if (*u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(*u);
  } else if (std::holds_alternative<std::string>(v) || std::holds_alternative<float>(v) ||
             std::holds_alternative<double>(v)) {
    // The parser's result converts to true on failure, so this returns false for text that is no
    // integer.
    if (ParseIntStrict(ToStr(v), 64, &out)) return false;
  } else {
    return false;
  }
  t = {out, true};
  return true;
}

bool ReadNullable(NullFloat64& t, const Value& v) {
  double out = 0;
  if (auto d = std::get_if<double>(&v))
    out = *d;
  else if (auto f = std::get_if<float>(&v))
    out = *f;
  else if (auto i = std::get_if<int64_t>(&v))
    out = static_cast<double>(*i);
  else if (auto u = std::get_if<uint64_t>(&v))
    out = static_cast<double>(*u);
  else if (auto s = std::get_if<std::string>(&v)) {
    if (ParseFloatStrict(*s, &out)) return false;
  } else {
    return false;
  }
  t = {out, true};
  return true;
}

bool ReadNullable(NullBool& t, const Value& v) {
  bool out = false;
  if (auto b = std::get_if<bool>(&v)) {
    out = *b;
  } else if (auto i = std::get_if<int64_t>(&v)) {
    // Numbers other than 0 and 1 are refused instead of counting as true.
    if (*i != 0 && *i != 1) return false;
    out = *i == 1;
  } else if (auto u = std::get_if<uint64_t>(&v)) {
    if (*u > 1) return false;
    out = *u == 1;
  } else if (auto s = std::get_if<std::string>(&v)) {
    if (ParseBoolStrict(*s, &out)) return false;
  } else {
    return false;
  }
  t = {out, true};
  return true;
}

bool ReadNullable(NullString& t, const Value& v) {
  if (auto s = std::get_if<std::string>(&v))
    t = {*s, true};
  else if (auto tp = std::get_if<Time>(&v))
    t = {rfc3339(*tp), true};
  else if (auto d = std::get_if<double>(&v))
    t = {platform::FloatText(*d), true};
  else
    t = {ToStr(v), true};
  return true;
}

bool ReadTimeText(const std::string& s, Time& t) {
  // Only the first 19 characters are parsed, so a fraction after the seconds is dropped. Text this
  // long that fails is not tried again as a bare date.
  if (s.size() >= 19) {
    if (auto tp = platform::ParseDateTime(std::string_view(s).substr(0, 19))) {
      t = *tp;
      return true;
    }
    return false;
  }
  if (s.size() >= 10) {
    if (auto d = platform::ParseDate(std::string_view(s).substr(0, 10))) {
      t = platform::FromLocal(*d);
      return true;
    }
  }
  return false;
}

}  // namespace tovrel_tools::orm::detail
