/*
 * Compares ToText and Sprintf with fixed strings. The number table covers both edges of the plain
 * form: 999999.5 and 0.0001 are written out, while 1e6 and 0.00001 take an exponent of at least
 * two digits.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace platform {
namespace {

TEST(TextTest, FloatsInTheirNaturalForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {2.5, "2.5"},
      {3, "3"},
      {0, "0"},
      {-1.25, "-1.25"},
      {0.1, "0.1"},
      {123456, "123456"},
      {999999.5, "999999.5"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {2500000, "2.5e+06"},
      {-3e7, "-3e+07"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},
      {0.0005, "0.0005"},
      {0.000123, "0.000123"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToText(c.value), c.text);
  }
  // Widened to double first, 0.1f would show as 0.10000000149011612.
  EXPECT_EQ(ToText(0.1f), "0.1");  // a float keeps its own shortest digits
  EXPECT_EQ(ToText(1e6f), "1e+06");
}

TEST(TextTest, FillsVerbsInOrder) {
  EXPECT_EQ(Sprintf("%s=%d (%v) 100%%", "rows", 42, 1234567.0), "rows=42 (1.234567e+06) 100%");
  // Too few or too many arguments leave a marker in the text instead of failing the call.
  EXPECT_EQ(Sprintf("%s and %s", "one"), "one and %!s(MISSING)");
  EXPECT_EQ(Sprintf("%d", 1, 2), "1%!(EXTRA 2)");
}

}  // namespace
}  // namespace platform
