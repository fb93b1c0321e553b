/*
 * Checks the conversions between orm::Value and text in both directions. ToStr and NaturalText
 * turn values into text and differ in how they write large floats; the StrTo functions read text
 * loosely and give a fallback value, while the Strict parsers report an error. Time texts are
 * compared with a reference built by the C library, in the local zone of the machine.
 */
#include "tovrel_tools/orm/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
namespace orm = tovrel_tools::orm;
using orm::Value;

// Floats are written without an exponent, even 1e21, and with the fewest digits that give the
// value back. A float 0.1f prints as 0.1, not as the longer digits of its double.
TEST(ToStr, TextForms) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {{Value(true), "true"},
               {Value(0.1), "0.1"},
               {Value(2.5), "2.5"},
               {Value(3.0), "3"},
               {Value(1e21), "1000000000000000000000"},
               {Value(0.1f), "0.1"},
               {Value(int64_t{-7}), "-7"},
               {Value(uint64_t{18446744073709551615ULL}), "18446744073709551615"},
               {Value(std::string("12.50")), "12.50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(orm::ToStr(c.v), c.text);
  }
  const std::string t = orm::ToStr(Value(platform::FromLocal(2021, 3, 9, 8, 30, 0)));
  // Only the start is compared, since the zone that follows depends on the machine.
  EXPECT_EQ(t.rfind("2021-03-09 08:30:00 ", 0), 0u) << t;
  const std::string frac =
      orm::NaturalTimeText(platform::FromLocal(2021, 3, 9, 8, 30, 0) + std::chrono::milliseconds(500));
  EXPECT_EQ(frac.rfind("2021-03-09 08:30:00.5 ", 0), 0u) << frac;
}

// What %v writes for a time point, put together the slow way with the C library.
std::string ReferenceTimeText(orm::Time t) {
  const auto since = t.time_since_epoch();
  // floor keeps the fraction from going negative before 1970: 0.75 s before the epoch becomes
  // second -1 plus 0.25 s, where a plain cast would give second 0 and -0.75 s.
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  const auto frac = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  const std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  std::string out = buf;
  // A whole second gets no fraction and no dot.
  if (frac != 0) {
    // Nine digits are written first and trailing zeros then dropped: 100 us is 100000 ns, so
    // ".000100000" becomes ".0001". As the fraction is not zero, the trimming stops before the
    // dot.
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  std::strftime(buf, sizeof buf, " %z %Z", &tm);
  return out + buf;
}

TEST(NaturalText, TimePoints) {
  using namespace std::chrono_literals;
  const orm::Time base = platform::FromLocal(2021, 3, 9, 8, 30, 0);
  // Covers whole seconds, fractions from 1 ns to 500 ms, a time around the epoch, a far year and a
  // summer date, where a zone with daylight saving has another offset.
  const orm::Time cases[] = {base,
                             base + 500ms,
                             base + 1ns,
                             base + 123456789ns,
                             base + 100us,
                             platform::FromLocal(1969, 12, 31, 23, 59, 59) + 250ms,
                             platform::FromLocal(9999, 12, 31, 23, 59, 59),
                             platform::FromLocal(2021, 7, 1, 0, 0, 0)};
  for (const orm::Time t : cases) {
    const std::string want = ReferenceTimeText(t);
    SCOPED_TRACE(want);
    EXPECT_EQ(orm::NaturalTimeText(t), want);
    EXPECT_EQ(orm::NaturalText(Value(t)), want);
  }
}

// The exponent form starts at 1e6 and below 0.0001: 123456 stays plain while 1234567 becomes
// 1.234567e+06, and 0.00001 becomes 1e-05. An empty Value reads as <nil>.
TEST(NaturalText, FloatsNullAndText) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {{Value(1e6), "1e+06"},     {Value(123456.0), "123456"},    {Value(1234567.0), "1.234567e+06"},
               {Value(0.0001), "0.0001"}, {Value(0.00001), "1e-05"},      {Value(0.5), "0.5"},
               {Value(Value()), "<nil>"}, {Value(std::string("a")), "a"}, {Value(false), "false"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(orm::NaturalText(c.v), c.text);
  }
}

TEST(StrTo, Numbers) {
  struct IntCase {
    const char* in;
    int64_t i;
    uint64_t u;
  } ints[] = {{"42", 42, 42},
              {"-42", -42, 42},
              {"+7", 7, 7},
              {"9223372036854775808", INT64_MIN, 9223372036854775808ULL},
              {"-9223372036854775809", INT64_MAX, 9223372036854775809ULL},
              {"18446744073709551616", 0, 0},
              {"12.5", 0, 0},
              {"", 0, 0},
              {"abc", 0, 0}};
  // The unsigned reader drops the sign, so "-42" gives 42. The signed one wraps: 2^63 becomes
  // INT64_MIN, and -(2^63 + 1) becomes INT64_MAX. A number of 2^64 or more, and text that is not a
  // whole number, gives 0.
  for (const auto& c : ints) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(orm::StrToInt64(c.in), c.i);
    EXPECT_EQ(orm::StrToUint64(c.in), c.u);
  }
  EXPECT_EQ(orm::StrToFloat64("12.50"), 12.5);
  EXPECT_EQ(orm::StrToFloat64("-1e3"), -1000);
  EXPECT_EQ(orm::StrToFloat64("x"), 0);
  // A float out of range gives infinity, not the 0 that unreadable text gives.
  EXPECT_TRUE(std::isinf(orm::StrToFloat64("1e999")));
  EXPECT_TRUE(std::isinf(orm::StrToFloat64("-Inf")));
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(orm::StrToBool(yes)) << yes;
  for (const char* no : {"0", "yes", "", "tRUE"}) EXPECT_FALSE(orm::StrToBool(no)) << no;
}

TEST(StrictParsers, RefuseWhatTheLooseOnesReadAsZero) {
  struct Case {
    const char* in;
    // Width of the target: 8 bits hold -128 to 127 signed and 0 to 255 unsigned, so "128" fails
    // for the signed parser alone and "256" for both.
    int bits;
    const char* int_err;  // "" when it reads
    const char* uint_err;
  } cases[] = {
      {"127", 8, "", ""},
      {"128", 8, "parsing \"128\": value out of range", ""},
      {"-128", 8, "", "parsing \"-128\": invalid syntax"},
      {"256", 8, "parsing \"256\": value out of range", "parsing \"256\": value out of range"},
      {"x1", 64, "parsing \"x1\": invalid syntax", "parsing \"x1\": invalid syntax"},
      {"", 32, "parsing \"\": invalid syntax", "parsing \"\": invalid syntax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    int64_t i = 0;
    uint64_t u = 0;
    EXPECT_EQ(orm::ParseIntStrict(c.in, c.bits, &i).text(), c.int_err);
    EXPECT_EQ(orm::ParseUintStrict(c.in, c.bits, &u).text(), c.uint_err);
  }
  bool b = false;
  EXPECT_FALSE(orm::ParseBoolStrict("True", &b));
  EXPECT_TRUE(b);
  EXPECT_EQ(orm::ParseBoolStrict("yes", &b).text(), "parsing \"yes\": invalid syntax");
  double d = 0;
  // The strict parser refuses the text that StrToFloat64 turns into infinity.
  EXPECT_EQ(orm::ParseFloatStrict("1e999", &d).text(), "parsing \"1e999\": value out of range");
  EXPECT_EQ(orm::ParseFloatStrict(" 1", &d).text(), "parsing \" 1\": invalid syntax");
}

}  // namespace
