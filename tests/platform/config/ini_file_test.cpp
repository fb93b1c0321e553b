/*
 * Checks the configuration parser on one well-formed sample and two malformed texts. Keys above
 * the first header form the top level, read with an empty section name; the others are read
 * through their section.
 */
#include "platform/config/ini_file.h"

#include <gtest/gtest.h>

namespace platform::config {
namespace {

constexpr std::string_view kSample = R"(# top comment
RunMode = dev
run_mode = "release"
httpport=8081

[Release]
; comment
Mysql_Url = root:pw@tcp(127.0.0.1:3306)/db?charset=utf8mb4&loc=Local
report_mail_to = a@x.com; b@y.com
quoted = "  spaced  "
)";

TEST(IniFileTest, ReadsKeysWithoutRegardToCaseAndKeepsValuesWhole) {
  auto parsed = IniFile::Parse(kSample);
  ASSERT_FALSE(parsed.err) << parsed.err.text();
  const IniFile& ini = parsed.value;
  EXPECT_EQ(ini.Get("", "runmode"), "dev");
  EXPECT_EQ(ini.Get("", "RUN_MODE"), "release");
  EXPECT_EQ(ini.Get("release", "MYSQL_URL"), "root:pw@tcp(127.0.0.1:3306)/db?charset=utf8mb4&loc=Local");
  // A semicolon starts a comment at the beginning of a line but is kept inside a value.
  EXPECT_EQ(ini.Get("release", "report_mail_to"), "a@x.com; b@y.com");
  EXPECT_EQ(ini.Get("release", "quoted"), "  spaced  ");
  EXPECT_EQ(ini.Get("release", "missing"), "");
}

TEST(IniFileTest, SectionNamesAreHeldInLowerCase) {
  auto ini = IniFile::Parse(kSample).value;
  EXPECT_TRUE(ini.HasSection("release"));
  // HasSection and GetSection want the stored lower-case name, so the header's own spelling,
  // "Release", is not found.
  EXPECT_FALSE(ini.HasSection("Release"));
  EXPECT_EQ(ini.GetSection("Release").err.text(), "not exist section");
  EXPECT_EQ(ini.GetSection("").err.text(), "not exist section");
}

TEST(IniFileTest, MalformedLinesAreErrorsNamingTheLine) {
  EXPECT_EQ(IniFile::Parse("a = 1\njunk\n").err.text(), "line 2: expected key = value");
  EXPECT_EQ(IniFile::Parse("[open\n").err.text(), "line 1: unclosed section header");
}

}  // namespace
}  // namespace platform::config
