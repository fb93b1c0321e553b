/*
 * Feeds INI texts to Init and checks the settings it leaves in the globals of utils::config, or
 * the error it returns. Init finds run_mode, first in the section named by its second argument and
 * then at the top of the text, and loads the section that run_mode names. The globals live for the
 * whole process, so cases run one after another on shared state. Init also prints to standard
 * output, which most tests capture around the call. The last test follows the secret values on to
 * the scrubber that masks them in text.
 */
#include "utils/config/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/secrets/secrets.h"

namespace utils::config {
namespace {

using platform::config::IniFile;

// Uses EXPECT because gtest's fatal ASSERT cannot be used in a function that returns a value;
// after a parse error the caller still gets parsed.value.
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
    // The text has no [prod] section, so run_mode comes from the top.
    const auto err = Init(Ini(text), "prod");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(RunMode, c.mode);
    EXPECT_EQ(AdminId, c.admin_id);
    EXPECT_EQ(RealName, "超级管理员");
    EXPECT_EQ(MYSQL_URL, "u:p@tcp(127.0.0.1:3306)/a");
    EXPECT_EQ(WxAppId, "wx0123");
    // Setting takes the key in any case, and gives "" below for a key that is absent.
    EXPECT_EQ(Setting("WX_APPID"), "wx0123");
    EXPECT_EQ(Setting("alert_mail_to"), "");
    EXPECT_NE(out.find(std::string(" [I]  ") + c.mode + " 模式\n"), std::string::npos) << out;
  }
}

TEST(ConfigTest, RunModeIsLookedUpInTheFrameworkSectionFirst) {
  // The framework section [dev] says release and the top says test. Both target sections exist, so
  // either choice would load without error and only RunMode tells which one won.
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
    // A missing run_mode, a missing section and an empty text all end in this same message.
    EXPECT_EQ(Init(Ini(text), "prod").text(), "配置文件读取错误 not exist section");
  }
}

TEST(ConfigTest, OurOwnSettingsAndTheirDefaults) {
  struct Case {
    const char* line;
    int seconds;  // when accepted
    bool history;
    // Compared as a part of the text, so some cases give the whole message and others just the
    // quoted value.
    const char* error;  // part of the error text, nullptr when accepted
    bool status_http = false;
  } cases[] = {
      {"", 30, false, nullptr},
      {"shutdown_grace_seconds = 0", 0, false, nullptr},
      {"SHUTDOWN_GRACE_SECONDS = 90", 90, false, nullptr},
      {"shutdown_grace_seconds = -1", 0, false,
       "shutdown_grace_seconds wants a number of seconds from 0 to 86400, not \"-1\""},
      {"shutdown_grace_seconds = 30s", 0, false, "not \"30s\""},
      {"shutdown_grace_seconds = 86401", 0, false, "not \"86401\""},
      {"task_run_history = TRUE", 30, true, nullptr},
      {"task_run_history = false", 30, false, nullptr},
      {"task_run_history = 1", 30, true, nullptr},
      {"task_run_history = yes", 30, false, "task_run_history wants true or false, not \"yes\""},
      {"status_http = True", 30, false, nullptr, true},
      {"status_http = 0", 30, false, nullptr, false},
      {"status_http = ", 30, false, nullptr, false},
      {"status_http = maybe", 30, false, "status_http wants true or false, not \"maybe\""},
      {"Status_Http = on", 30, false, "status_http wants true or false, not \"on\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Puts the defaults back before each case, so a value accepted from the line before cannot
    // pass for the result of this one. The grace time may be 0 to 86400 seconds, both included;
    // 86401 is the first value refused.
    ShutdownGraceSeconds = 30;
    TaskRunHistory = false;
    StatusHttp = false;
    testing::internal::CaptureStdout();
    // The line goes after the [test] header and so belongs to the section that run_mode selects.
    const auto err = Init(Ini(std::string("run_mode = test\n[test]\n") + c.line + "\n"), "prod");
    (void)testing::internal::GetCapturedStdout();
    if (c.error) {
      EXPECT_NE(err.text().find(c.error), std::string::npos) << err.text();
    } else {
      ASSERT_FALSE(err) << err.text();
      EXPECT_EQ(ShutdownGraceSeconds, c.seconds);
      EXPECT_EQ(TaskRunHistory, c.history);
      EXPECT_EQ(StatusHttp, c.status_http);
    }
  }
}

TEST(ConfigTest, CatchUpAndOverlapSettings) {
  struct Case {
    const char* lines;
    const char* error;  // the error text, nullptr when accepted
    int catch_up = 0;
    // Names are split at commas and trimmed, and the comma at the end adds no empty name. The
    // single word "all" sets the flag below and leaves this list empty.
    std::vector<std::string> no_overlap = {};
    bool all = false;
    int overlap_hours = 6;
  } cases[] = {
      {"", nullptr},
      {"task_run_history = true\ncatch_up_hours = 12", nullptr, 12},
      {"catch_up_hours = 0", nullptr},
      {"catch_up_hours = 12", "catch_up_hours needs task_run_history = true"},
      {"task_run_history = true\ncatch_up_hours = -1",
       "catch_up_hours wants a whole number of hours, 0 or more, not \"-1\""},
      {"task_run_history = true\ncatch_up_hours = 1.5",
       "catch_up_hours wants a whole number of hours, 0 or more, not \"1.5\""},
      {"no_overlap = oneMinute, companyRemind,", nullptr, 0, {"oneMinute", "companyRemind"}},
      {"no_overlap = all", nullptr, 0, {}, true},
      {"no_overlap_hours = 0", nullptr, 0, {}, false, 0},
      {"no_overlap_hours = six", "no_overlap_hours wants a whole number of hours, 0 or more, not \"six\""},
  };
  // Nothing is reset here between cases, which makes the order matter. "no_overlap = all" follows
  // a list of two names and expects an empty list, and catch_up_hours = 12 is refused although an
  // earlier case had turned the history on. Init must not build on what the last call left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    testing::internal::CaptureStdout();
    const auto err = Init(Ini(std::string("run_mode = test\n[test]\n") + c.lines + "\n"), "prod");
    (void)testing::internal::GetCapturedStdout();
    if (c.error) {
      EXPECT_EQ(err.text(), c.error);
    } else {
      ASSERT_FALSE(err) << err.text();
      EXPECT_EQ(CatchUpHours, c.catch_up);
      EXPECT_EQ(NoOverlap, c.no_overlap);
      EXPECT_EQ(NoOverlapAll, c.all);
      EXPECT_EQ(NoOverlapHours, c.overlap_hours);
    }
  }
}

TEST(ConfigTest, EverySecretValueIsMaskedInWrittenText) {
  // The store of secrets is shared by the process: cleared here so that only this test's values
  // mask, and at the end so that they do not mask text in other tests.
  platform::secrets::ClearForTest();
  struct Secret {
    const char* key;
    std::string value;  // as written in the file
  };
  // In the database URLs only the password is secret. It may itself hold a colon-like mix of
  // signs, even an @, so it ends at the last @ before the protocol and not at the first.
  const std::vector<Secret> secrets = {
      {"mysql_url", "root:pw/de@fault!@tcp(127.0.0.1:3306)/a?timeout=5s"},
      {"mysql_url_rddp", "u:rddp%27pass@unix(/run/s.sock)/r"},
      {"mysql_url_edb", "u:\"edb' ~pass;#@tcp(h:1)/e"},
      {"alert_mail_password", "abcdefghijklmnop"},
      {"report_mail_password", "Rep0rt-p@ss#01"},
      {"lz_password", "a'b\"c d&e"},
      {"wx_appsecret", "0123456789abcdef0123456789abcdef"},
  };
  std::string text = "run_mode = test\n[test]\n";
  for (const auto& s : secrets) text += std::string(s.key) + " = " + s.value + "\n";
  testing::internal::CaptureStdout();
  const auto err = Init(Ini(text), "prod");
  (void)testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.text();
  // One line for each secret, in the same order. The report and lz passwords appear in URL-escaped
  // form, with @ as %40, # as %23 and a blank as +, so masking the plain value alone would not
  // catch them.
  const std::vector<std::string> lines = {
      "[ORM] open default: access denied for root with pw/de@fault!",
      "dial rddp%27pass failed",
      "edb: \"edb' ~pass;# refused",
      "AUTH PLAIN abcdefghijklmnop",
      "login Rep0rt-p%40ss%2301 failed",
      "https://lz/price?password=a%27b%22c+d%26e&user=x",
      "secret=0123456789abcdef0123456789abcdef&appid=wx",
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::string scrubbed = platform::secrets::Scrub(lines[i]);
    // The mask must be there as well: a line that merely lost the value would pass the search
    // below.
    EXPECT_NE(scrubbed.find(platform::secrets::kMask), std::string::npos) << scrubbed;
    // One piece of each secret, spelled as in its line above. Every line is searched for all the
    // pieces.
    for (const char* part : {"pw/de", "rddp%27", "~pass", "abcdefghijklmnop", "Rep0rt", "a%27b", "0123456789abcdef"}) {
      EXPECT_EQ(scrubbed.find(part), std::string::npos) << scrubbed;
    }
  }
  platform::secrets::ClearForTest();
}

}  // namespace
}  // namespace utils::config
