#include "utils/config/config.h"

#include <gtest/gtest.h>

namespace utils::config {
namespace {

using platform::config::IniFile;

IniFile Ini(std::string_view text) {
  auto parsed = IniFile::Parse(text);
  EXPECT_FALSE(parsed.err) << parsed.err.text();
  return parsed.value;
}

TEST(ConfigTest, RunModeSetsTheSystemUser) {
  struct Case {
    const char* mode;
    int admin_id;
  } cases[] = {{"release", 0}, {"test", 11}, {"debug", 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string text = std::string("run_mode = ") + c.mode + "\n[" + c.mode +
                             "]\nmysql_url = u:p@tcp(127.0.0.1:3306)/a\nwx_appid = wx0123\n";
    testing::internal::CaptureStdout();
    const auto err = Init(Ini(text), "prod");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(RunMode, c.mode);
    EXPECT_EQ(AdminId, c.admin_id);
    EXPECT_EQ(RealName, "超级管理员");
    EXPECT_EQ(MYSQL_URL, "u:p@tcp(127.0.0.1:3306)/a");
    EXPECT_EQ(WxAppId, "wx0123");
    EXPECT_EQ(Setting("WX_APPID"), "wx0123");
    EXPECT_EQ(Setting("alert_mail_to"), "");
    EXPECT_NE(out.find(std::string(" [I]  ") + c.mode + " 模式\n"), std::string::npos) << out;
  }
}

TEST(ConfigTest, RunModeIsLookedUpInTheFrameworkSectionFirst) {
  const auto err = Init(Ini("run_mode = test\n[dev]\nrun_mode = release\n[release]\n[test]\n"), "dev");
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(RunMode, "release");
}

TEST(ConfigTest, MissingSectionIsTheReadError) {
  const char* texts[] = {
      "run_mode = nowhere\n[release]\n",
      "run_mode = Release\n[release]\n",  // section names are held in lower case
      "[release]\n",                      // no run_mode at all
      "",                                 // no configuration file
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Init(Ini(text), "prod").text(), "配置文件读取错误 not exist section");
  }
}

TEST(ConfigTest, ShutdownGraceSeconds) {
  struct Case {
    const char* line;
    int seconds;        // when accepted
    const char* error;  // part of the error text, nullptr when accepted
  } cases[] = {
      {"", 30, nullptr},
      {"shutdown_grace_seconds = 0", 0, nullptr},
      {"SHUTDOWN_GRACE_SECONDS = 90", 90, nullptr},
      {"shutdown_grace_seconds = -1", 0, "shutdown_grace_seconds wants a number of seconds from 0 to 86400, not \"-1\""},
      {"shutdown_grace_seconds = 30s", 0, "not \"30s\""},
      {"shutdown_grace_seconds = 86401", 0, "not \"86401\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ShutdownGraceSeconds = 30;
    testing::internal::CaptureStdout();
    const auto err = Init(Ini(std::string("run_mode = test\n[test]\n") + c.line + "\n"), "prod");
    (void)testing::internal::GetCapturedStdout();
    if (c.error) {
      EXPECT_NE(err.text().find(c.error), std::string::npos) << err.text();
    } else {
      ASSERT_FALSE(err) << err.text();
      EXPECT_EQ(ShutdownGraceSeconds, c.seconds);
    }
  }
}

}  // namespace
}  // namespace utils::config
