#include "platform/text/text.h"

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
  EXPECT_EQ(ToText(0.1f), "0.1");  // a float keeps its own shortest digits
  EXPECT_EQ(ToText(1e6f), "1e+06");
}

TEST(TextTest, FillsVerbsInOrder) {
  EXPECT_EQ(Sprintf("%s=%d (%v) 100%%", "rows", 42, 1234567.0), "rows=42 (1.234567e+06) 100%");
  EXPECT_EQ(Sprintf("%s and %s", "one"), "one and %!s(MISSING)");
  EXPECT_EQ(Sprintf("%d", 1, 2), "1%!(EXTRA 2)");
}

// INI keys, cron names and JSON keys are matched through these: ASCII letters only, whatever the
// locale, and no byte of a UTF-8 text changes.
TEST(TextTest, AsciiCaseFoldingTouchesAsciiLettersOnly) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Alert_SMTP_Host", "alert_smtp_host", true},
      {"@[`{", "@[`{", true},
      {"@", "`", false},  // one bit apart, like 'A' and 'a', yet not letters
      {"[", "{", false},
      {"Z", "z", true},
      {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä in UTF-8 are other bytes
      {"key", "keys", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal);
    EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal);
  }
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string lower = AsciiLower(all);
  for (int c = 0; c < 256; ++c) {
    const char want = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c);
    ASSERT_EQ(lower[c], want) << c;
  }
}

TEST(TextTest, TrimBlanksTakesBlanksAndTabsFromBothEnds) {
  EXPECT_EQ(TrimBlanks(" \ta b\t "), "a b");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimBlanks("x"), "x");
  EXPECT_EQ(TrimBlanks("\nx"), "\nx");  // line breaks are not blanks
}

TEST(TextTest, HexAndPercentEncoding) {
  EXPECT_EQ(HexEncode(std::string("\x00\x9f\xff a", 5)), "009fff2061");
  EXPECT_EQ(HexEncode("\xab", HexCase::kUpper), "AB");
  for (const auto& [c, v] : std::vector<std::pair<char, int>>{
           {'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}}) {
    EXPECT_EQ(HexValue(c), v) << c;
  }
  EXPECT_EQ(PercentEncode("a b&c'~\xe4", "-_.~"), "a%20b%26c%27~%E4");
  EXPECT_EQ(PercentEncode("a'b", "'"), "a'b");
}

}  // namespace
}  // namespace platform
