/*
 * Converts raw database values to text and reads text back as numbers and booleans. Formatting
 * dispatches on the type a Value holds; ToStr and the natural form differ only in how they write
 * floats. Reading comes in a lenient form, which turns unreadable text into 0 or false, and a
 * strict one, which returns an error. The two share code for floats and booleans, so a change to
 * one side there also changes the other.
 */
#include "tovrel_tools/orm/value.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/text/text.h"

namespace tovrel_tools::orm {
namespace {

// Kept as a template so that a float is shortened as a float: 0.1f gives "0.1", where widening it
// to double first would give 0.10000000149011612.
template <class F>
std::string shortestFixed(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // Fixed notation of a double needs fewer than 350 characters even at the ends of its range, so
  // the buffer has room to spare.
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(v);
  return std::string(buf, end);
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The lowest 64 bits of a decimal magnitude; the caller has checked the digits.
uint64_t lowBits(std::string_view digits) {
  uint64_t v = 0;
  // Unsigned arithmetic wraps modulo 2^64, which is what keeps the lowest bits:
  // "18446744073709551617" gives 1.
  for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

platform::Error syntax(std::string_view s) {
  return platform::Error("parsing \"" + std::string(s) + "\": invalid syntax");
}
platform::Error range(std::string_view s) {
  return platform::Error("parsing \"" + std::string(s) + "\": value out of range");
}

}  // namespace

std::string NoExponentText(double v) { return shortestFixed(v); }
std::string NoExponentText(float v) { return shortestFixed(v); }

namespace {

// Writes `v` in decimal with at least `width` digits at `p`; returns the end.
char* putDigits(char* p, long v, int width) {
  char buf[20];
  int n = 0;
  // Digits come out lowest first, so they are collected in buf and copied backwards. `v` must not
  // be negative; 5 with width 2 gives "05".
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 || n < width);
  while (n > 0) *p++ = buf[--n];
  return p;
}

template <class I>
void appendInt(std::string& out, I i) {
  // A 64-bit integer takes at most 20 characters with its sign, so the conversion cannot run out
  // of room.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, res.ptr);
}

// Writes 0 <= v < 100 as two digits at `p`; returns the end. The fields of a time text are written
// this way rather than digit by digit: the query log writes a time argument on every insert.
char* putTwo(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

}  // namespace

void AppendNaturalTimeText(std::string& out, Time t) {
  const auto since = t.time_since_epoch();
  // Floor, not truncation, keeps the fraction non-negative before 1970: -0.25 s becomes second -1
  // and 750000000 ns.
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  long frac = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
  const std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  localtime_r(&tt, &tm);
  // Written by hand into one buffer: the query log formats a time argument on every insert.
  char buf[96];
  char* p = buf;
  const long year = tm.tm_year + 1900L;
  if (year < 0) {
    *p++ = '-';  // as %04d has it: the sign counts towards the width
    p = putDigits(p, -year, 3);
  } else {
    p = putDigits(p, year, 4);
  }
  *p++ = '-';
  p = putTwo(p, tm.tm_mon + 1);
  *p++ = '-';
  p = putTwo(p, tm.tm_mday);
  *p++ = ' ';
  p = putTwo(p, tm.tm_hour);
  *p++ = ':';
  p = putTwo(p, tm.tm_min);
  *p++ = ':';
  p = putTwo(p, tm.tm_sec);  // 60 at most, for a leap second
  // The test for zero also protects the loop below, which would never end on 0. Dropping a
  // trailing zero lowers the width with it, so 50000000 ns becomes 5 in two digits, ".05".
  if (frac != 0) {
    int digits = 9;
    while (frac % 10 == 0) {
      frac /= 10;
      --digits;
    }
    *p++ = '.';
    p = putDigits(p, frac, digits);
  }
  const long off = tm.tm_gmtoff;
  // The sign is written separately, so hours and minutes are taken from the magnitude: -12600 s
  // gives "-0330".
  const long a = off < 0 ? -off : off;
  *p++ = ' ';
  *p++ = off < 0 ? '-' : '+';
  p = putDigits(p, a / 3600, 2);
  p = putDigits(p, (a % 3600) / 60, 2);
  *p++ = ' ';
  out.append(buf, p);
  if (tm.tm_zone) out += tm.tm_zone;
}

std::string NaturalTimeText(Time t) {
  std::string out;
  AppendNaturalTimeText(out, t);
  return out;
}

std::string ToStr(const Value& v) {
  struct Visitor {
    std::string operator()(const Null&) const { return "<nil>"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(uint64_t u) const { return std::to_string(u); }
    std::string operator()(float f) const { return NoExponentText(f); }
    std::string operator()(double d) const { return NoExponentText(d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(Time t) const { return NaturalTimeText(t); }
  };
  return std::visit(Visitor{}, v);
}

// Appends in place, so a caller can build a longer text in one string. A float goes through
// platform::FloatText, so a million reads "1e+06" here but "1000000" from ToStr.
void AppendNaturalText(std::string& out, const Value& v) {
  struct Visitor {
    std::string& out;
    void operator()(const Null&) const { out += "<nil>"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(int64_t i) const { appendInt(out, i); }
    void operator()(uint64_t u) const { appendInt(out, u); }
    void operator()(float f) const { out += platform::FloatText(f); }
    void operator()(double d) const { out += platform::FloatText(d); }
    void operator()(const std::string& s) const { out += s; }
    void operator()(Time t) const { AppendNaturalTimeText(out, t); }
  };
  std::visit(Visitor{out}, v);
}

std::string NaturalText(const Value& v) {
  std::string out;
  AppendNaturalText(out, v);
  return out;
}

// A number beyond 64 bits wraps instead of failing: "9223372036854775808" gives the lowest
// int64_t. A sign alone has no digits and gives 0.
int64_t StrToInt64(std::string_view s) {
  const bool neg = !s.empty() && s[0] == '-';
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (!allDigits(digits)) return 0;
  const uint64_t mag = lowBits(digits);
  return static_cast<int64_t>(neg ? 0 - mag : mag);
}

uint64_t StrToUint64(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (!allDigits(digits)) return 0;
  return lowBits(digits);
}

double StrToFloat64(std::string_view s) {
  double v = 0;  // stays 0 for unreadable text; too large a number gives infinity
  (void)ParseFloatStrict(s, &v);
  return v;
}

bool StrToBool(std::string_view s) {
  return s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True";
}

// The true spellings come from StrToBool, so both readers accept the same ones. Its false answer
// may also mean unreadable text, hence the separate list of false spellings.
platform::Error ParseBoolStrict(std::string_view s, bool* out) {
  if (StrToBool(s)) {
    *out = true;
    return {};
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    *out = false;
    return {};
  }
  return syntax(s);
}

platform::Error ParseIntStrict(std::string_view s, int bits, int64_t* out) {
  const bool neg = !s.empty() && s[0] == '-';
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (!allDigits(digits)) return syntax(s);
  // For 8 bits this is 128. `bits` may be 64 at most, and the limit must be at least 9 so that
  // limit - d below cannot wrap.
  const uint64_t limit = uint64_t{1} << (bits - 1);  // magnitude of the lowest value
  uint64_t mag = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so `mag` never overflows. With limit 128, "129" stops at its last
    // digit, as 12 > (128 - 9) / 10 = 11, while "128" passes.
    if (mag > (limit - d) / 10) return range(s);
    mag = mag * 10 + d;
  }
  // The lowest value has no positive counterpart: at 8 bits "-128" is accepted and "128" is out of
  // range.
  if (!neg && mag == limit) return range(s);
  *out = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
  return {};
}

platform::Error ParseUintStrict(std::string_view s, int bits, uint64_t* out) {
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (!allDigits(digits)) return syntax(s);
  // Shifting a 64-bit value by 64 is undefined, so the full width gets its own case.
  const uint64_t max = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  uint64_t v = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (max - d) / 10) return range(s);
    v = v * 10 + d;
  }
  *out = v;
  return {};
}

platform::Error ParseFloatStrict(std::string_view s, double* out) {
  // Both cases must be caught before strtod: it skips leading blanks, and for empty text its end
  // pointer would equal the end of the text and pass as 0.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return syntax(s);
  // strtod needs a terminating NUL, which a string_view does not promise.
  const std::string text(s);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an older ERANGE could
  // be mistaken for a new one.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return syntax(s);
  *out = v;
  // Underflow may also set ERANGE but is accepted; only overflow is an error. The infinity is
  // already stored by then, and StrToFloat64 relies on that order.
  if (errno == ERANGE && std::isinf(v)) return range(s);
  return {};
}

std::string TimeArgText(Time t) { return platform::FormatDateTime(t); }

}  // namespace tovrel_tools::orm
