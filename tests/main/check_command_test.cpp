// `orvane-task check` against real peers: the scratch database, SMTP servers with a test CA, HTTP and
// HTTPS servers; then the same with peers that fail in the ways a deployment meets.
#include "main/check_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/http_test_server.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/service_config.h"
#include "support/smtp_test_server.h"
#include "support/test_ca.h"

namespace {

using testsupport::SmtpServerOptions;
using testsupport::SmtpTestServer;
using testsupport::TestHttpServer;

// The two mailbox passwords go into the written configuration and, unless a test overrides them,
// into the mail servers, so a login succeeds only while both places agree.
constexpr const char* kAlertPassword = "qwertyuiopasdfgh";
constexpr const char* kReportPassword = "Rep0rt-p@ss#01";

// Each test runs the service binary as a child process, so its settings reach it through files in
// `dir_` and the environment. A test therefore starts its mailboxes first, passes their addresses
// to Configure, and only then calls Check, whose output LineOf takes apart. GoogleTest builds a
// new fixture for each test, so the folder, the certificates and the servers are not shared
// between them.
class CheckCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_ = testsupport::MakeTestCa(dir_.path() / "ca");
    // The test with all peers holding expects ok for the WeChat API at this address, so a page
    // that is not found still counts as a peer that can be reached.
    https_ = std::make_unique<TestHttpServer>(TestHttpServer::Answer(404, "text/plain", "no page"), ca_.server_cert,
                                              ca_.server_key);
    http_ = std::make_unique<TestHttpServer>(TestHttpServer::Answer(200, "text/plain", "hello"));
  }

  // The server takes the login of the configuration unless `password` says otherwise.
  std::unique_ptr<SmtpTestServer> Mailbox(const std::string& name, const std::string& mode,
                                          const std::string& password = "") {
    SmtpServerOptions options;
    options.mode = mode;
    // A name other than "alert" gets the report login. The name is also the server's folder, so
    // two mailboxes of one test need different names.
    options.user = name == "alert" ? "a@example.com" : "r@example.com";
    // A given password wins; the empty default picks the configured one by name. Passing another
    // password makes a server that refuses the configured login.
    options.password = !password.empty() ? password : name == "alert" ? kAlertPassword : kReportPassword;
    return std::make_unique<SmtpTestServer>(dir_.path() / name, ca_, options);
  }

  // The configuration with every peer and every setting the tasks need given; `rddp_url` replaces the
  // rddp connection string, `extra` is added to the section.
  void Configure(const std::string& alert, const std::string& report, const std::string& rddp_url = "",
                 const std::string& extra = kNeededSettings) {
    const std::string url = db_.ConnectionString("loc=Local");
    // An empty `rddp_url` means the scratch database, and an empty `wx_url_` means https_.
    // `wx_url_` is read here, so a test must set it before this call, and call again after
    // changing it. A caller's `extra` takes the place of kNeededSettings instead of adding to
    // them: a test that wants both has to join them itself.
    testsupport::WriteServiceConfig(
        dir_.path(), "prod", 1,
        "mysql_url = " + url +
            "\nmysql_url_rddp = " + (rddp_url.empty() ? rddp_.ConnectionString("loc=Local") : rddp_url) +
            "\nmysql_url_edb = " + edb_.ConnectionString("loc=Local") + "\nalert_smtp_host = " + alert +
            "\nalert_mail_user = a@example.com\nalert_mail_password = " + kAlertPassword + "\nreport_smtp_host = " +
            report + "\nreport_mail_user = r@example.com\nreport_mail_password = " + kReportPassword +
            "\nwx_api_url = " + (wx_url_.empty() ? https_->url() : wx_url_) + "\nlz_info_url = " + http_->url() +
            "\nlz_openapi_url = " + https_->url() + "\nwx_appsecret = 0123456789abcdef0123456789abcdef\n" + extra);
  }

  static constexpr const char* kNeededSettings =
      "wx_appid = wx0123456789abcdef\ntemplate_id = t1\nremind_template_id = t2\nalert_mail_to = o@example.com\n"
      "report_mail_to = s@example.com\nlz_username = abcd\nlz_password = 12345678\n";

  testsupport::ProcessResult Check(bool trust_test_ca = true, const std::vector<std::string>& options = {}) {
    std::vector<std::string> env = {"TZ=Asia/Shanghai", "ORVANE_SYSTEM_CONFIG_DIR=" + (dir_.path() / "etc").string()};
    // OpenSSL takes its trusted certificates from this file. Without it the test CA is unknown,
    // and the peers that show its certificates fail verification.
    if (trust_test_ca) env.push_back("SSL_CERT_FILE=" + ca_.ca_cert.string());
    std::vector<std::string> argv = {ORVANE_SERVICE_BINARY, "check"};
    argv.insert(argv.end(), options.begin(), options.end());
    return testsupport::RunProcess(argv, dir_.path(), env);
  }

  // Returns the line that begins with `item`, without its newline, or an empty string when there
  // is none. A space after the item is tried before a colon, as some lines carry a detail between
  // the item and the verdict. The newline in the search text keeps a match at a line's start, so
  // the first line of the output is not found. In "a\nWeChat token: ok\n" the colon search gives
  // start 1, the next newline is at 18, and substr(2, 16) is "WeChat token: ok".
  static std::string LineOf(const std::string& out, const std::string& item) {
    const size_t at = out.find("\n" + item + " ");
    const size_t start = at == std::string::npos ? out.find("\n" + item + ":") : at;
    if (start == std::string::npos) return "";
    return out.substr(start + 1, out.find('\n', start + 1) - start - 1);
  }

  testsupport::ScratchDatabase db_{"check", "default"};
  testsupport::ScratchDatabase rddp_{"checkrddp", "rddp"};
  testsupport::ScratchDatabase edb_{"checkedb", "edb"};
  testsupport::TempDir dir_{"orvane-check"};
  testsupport::TestCa ca_;
  std::unique_ptr<TestHttpServer> https_, http_;
  std::string wx_url_;  // the WeChat API's address, when not https_
};

TEST_F(CheckCommandTest, AllPeersHoldingIsStatusZeroAndChangesNothing) {
  ASSERT_TRUE(
      db_.Exec("INSERT INTO company (company_id, company_name, type) VALUES (7, 'c', 1);"
               "INSERT INTO company_product (company_id, product_id, product_name, status, end_date) "
               "VALUES (7, 1, 'p', '正式', '2020-01-01')"));
  auto alert = Mailbox("alert", "starttls");
  auto report = Mailbox("report", "tls");
  Configure(alert->address(), report->address());
  const auto r = Check();
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("configuration " + (dir_.path() / "conf" / "app.conf").string() + " section [test]: ok\n", 0),
            0u)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("\nall ok\n")) << r.out;
  EXPECT_EQ(r.out.find("模式"), std::string::npos) << r.out;
  for (const char* item : {"database default", "database rddp", "database edb", "statement default GetSellers",
                           "statement default CompanyTryOut (product)", "alert mailbox", "report mailbox", "WeChat API",
                           "provider information interfaces", "provider price interface"}) {
    SCOPED_TRACE(item);
    const std::string line = LineOf(r.out, item);
    // LineOf gives an empty string for an item with no line, so a missing item fails here too.
    EXPECT_TRUE(line.ends_with(": ok")) << r.out;
  }
  EXPECT_EQ(db_.QueryValue("SELECT status FROM company_product WHERE company_id = 7"), "正式");
  EXPECT_EQ(alert->Record()["messages"].size(), 0u);
  EXPECT_TRUE(alert->Record()["auth"].empty()) << alert->Record().dump();
}

TEST_F(CheckCommandTest, EachFailureIsItsOwnLineAndStatusOne) {
  ASSERT_TRUE(db_.Exec("DROP TABLE company_approval"));
  auto alert = Mailbox("alert", "plain");
  auto report = Mailbox("report", "tls");
  const int closed_port = testsupport::FreeLoopbackPort();
  // The port was free a moment ago and nothing listens on it, so the connection is refused. The
  // string carries the report password, which puts a secret into the failing peer's settings for
  // the search at the end.
  Configure(alert->address(), report->address(),
            "orvane:" + std::string(kReportPassword) + "@tcp(127.0.0.1:" + std::to_string(closed_port) + ")/x");
  const auto r = Check(false);  // the test CA is not trusted: every certificate fails verification
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  struct Case {
    const char* item;
    const char* reason;
  };
  // One failing peer must not hide the rest, so ok lines stand between the failures. The provider
  // information interfaces stay ok without the test CA because their address is plain HTTP.
  const std::vector<Case> cases = {
      {"database default", "ok"},
      {"statement default GetCompanyApprovalCount", "Error 1146"},
      {"statement default GetSellers", "ok"},
      {"database rddp", "Error 2002"},
      {"database edb", "ok"},
      {"alert mailbox", "smtp: "},
      {"report mailbox", "smtp: "},
      {"WeChat API", "certificate"},
      {"provider information interfaces", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const std::string line = LineOf(r.out, c.item);
    EXPECT_NE(line.find(c.reason), std::string::npos) << line << "\n" << r.out;
  }
  for (const char* secret : {kAlertPassword, kReportPassword, "0123456789abcdef0123456789abcdef"}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    EXPECT_EQ(r.err.find(secret), std::string::npos);
  }
  EXPECT_EQ(alert->Record()["messages"].size(), 0u);
}

TEST_F(CheckCommandTest, UnknownKeysAndEmptySettingsAreProblemsNamedWithTheirRemedy) {
  auto alert = Mailbox("alert", "starttls");
  auto report = Mailbox("report", "tls");
  // An unreachable alias, a misspelt switch and grace, and the needed settings left out or blank.
  const int closed_port = testsupport::FreeLoopbackPort();
  // With `extra` given, the defaults are gone. A key left out, such as report_mail_to, and a blank
  // one, such as wx_appid, are both expected to be reported as empty.
  Configure(alert->address(), report->address(), "orvane:x@tcp(127.0.0.1:" + std::to_string(closed_port) + ")/x",
            "status_htp = true\nshutdown_grace_secs = 5\nwx_appid =\ntemplate_id = t1\nremind_template_id = t2\n"
            "lz_username = abcd\nlz_password = 12345678\n");
  const auto r = Check();
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  struct Case {
    const char* line;
  };
  // The five problems are the two unknown keys, the two empty settings and the unreachable rddp
  // database; the absent alert_mail_to adds none. " (its 1" stops inside the number, so the count
  // of statements may change among numbers that begin with 1.
  for (const Case c : {
           Case{"\nsetting status_htp: unknown key; the nearest known key is status_http\n"},
           Case{"\nsetting shutdown_grace_secs: unknown key; the nearest known key is shutdown_grace_seconds\n"},
           Case{"\nsetting wx_appid: empty; needed by oneMinute, companyRemind\n"},
           Case{"\nsetting report_mail_to: empty; needed by sendEmail, freeViewerDetail\n"},
           Case{" (its 1"},  // the unreachable alias's statements, counted on its own line
           Case{"\n5 problems\n"},
       }) {
    SCOPED_TRACE(c.line);
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
  EXPECT_EQ(r.out.find("statement rddp"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not prepared: the database is not reachable"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("模式"), std::string::npos) << r.out;
}

TEST_F(CheckCommandTest, LoginLogsInToBothMailboxesAndAsksForATokenWithoutKeepingIt) {
  const std::string token = "TOKEN-of-the-check-0123456789";
  TestHttpServer wechat(
      TestHttpServer::Answer(200, "application/json", "{\"access_token\":\"" + token + "\",\"expires_in\":7200}"),
      ca_.server_cert, ca_.server_key);
  wx_url_ = wechat.url();
  auto alert = Mailbox("alert", "starttls");
  // This server wants another password than the configured one, so its refused login is the single
  // problem counted below.
  auto report = Mailbox("report", "tls", "not-the-password");
  Configure(alert->address(), report->address());
  const auto plain = Check();
  EXPECT_TRUE(alert->Record()["auth"].empty()) << alert->Record().dump();  // no login without --login
  const auto r = Check(true, {"--login"});
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  EXPECT_TRUE(LineOf(r.out, "alert mailbox").ends_with("login a@example.com: ok")) << r.out;
  EXPECT_NE(LineOf(r.out, "report mailbox").find("login r@example.com: smtp: "), std::string::npos) << r.out;
  EXPECT_EQ(LineOf(r.out, "WeChat token"), "WeChat token: ok") << r.out;
  EXPECT_TRUE(r.out.ends_with("\n1 problem\n")) << r.out;
  ASSERT_EQ(alert->Record()["auth"].size(), 1u);
  EXPECT_TRUE(alert->Record()["auth"][0]["success"].get<bool>());
  EXPECT_TRUE(alert->Record()["auth"][0]["tls"].get<bool>());
  EXPECT_EQ(alert->Record()["messages"].size() + report->Record()["messages"].size(), 0u);
  for (const std::string& secret : {token, std::string(kAlertPassword), std::string("not-the-password")}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    EXPECT_EQ(r.err.find(secret), std::string::npos);
  }
  EXPECT_EQ(db_.QueryValue("SELECT COUNT(*) FROM wx_token"), "0");

  // A refused secret is the token line's problem, with WeChat's own words.
  TestHttpServer refusing(
      TestHttpServer::Answer(200, "application/json", "{\"errcode\":40125,\"errmsg\":\"invalid appsecret\"}"),
      ca_.server_cert, ca_.server_key);
  wx_url_ = refusing.url();
  Configure(alert->address(), report->address());
  const auto refused = Check(true, {"--login"});
  EXPECT_NE(LineOf(refused.out, "WeChat token").find("invalid appsecret"), std::string::npos) << refused.out;
  // An unknown option ends with status 2, the same as an unusable configuration; status 1 is for
  // checks that ran and found problems.
  EXPECT_EQ(Check(true, {"--logout"}).exit_status, 2);
}

TEST(CheckTimeLimitsTest, OnlyTheMissingLimitsAreAdded) {
  struct Case {
    std::string url;
    std::string expected;
  };
  // Each limit is looked for on its own: with timeout and readTimeout given, only
  // &writeTimeout=30s is added. The second row's '?' and '/' sit in the password, before the
  // address, and must not be taken for the start of the parameters. Text without an address comes
  // back unchanged.
  const std::vector<Case> cases = {
      {"u:p@tcp(h:1)/db", "u:p@tcp(h:1)/db?timeout=10s&readTimeout=30s&writeTimeout=30s"},
      {"u:p?x/y@tcp(h:1)/db?charset=utf8",
       "u:p?x/y@tcp(h:1)/db?charset=utf8&timeout=10s&readTimeout=30s&writeTimeout=30s"},
      {"u:p@tcp(h:1)/db?timeout=2s&readTimeout=1m", "u:p@tcp(h:1)/db?timeout=2s&readTimeout=1m&writeTimeout=30s"},
      {"u:p@tcp(h:1)/db?timeout=2s&readTimeout=1m&writeTimeout=5s",
       "u:p@tcp(h:1)/db?timeout=2s&readTimeout=1m&writeTimeout=5s"},
      {"no address at all", "no address at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(entry::WithCheckTimeLimits(c.url), c.expected);
  }
}

TEST_F(CheckCommandTest, AnUnreadableConfigurationIsStatusTwo) {
  testsupport::WriteFile(dir_.path() / "conf" / "app.conf", "run_mode = nowhere\n");
  const auto r = Check();
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "配置文件读取错误 not exist section\n");
}

// A secret pasted under the wrong key is quoted by the refusal, and masked like every other line on
// standard error.
TEST_F(CheckCommandTest, ARefusedSettingQuotingASecretIsWrittenWithTheSecretMasked) {
  auto alert = Mailbox("alert", "plain");
  auto report = Mailbox("report", "tls");
  // The bad value is the one Configure also gives as wx_appsecret, so it is a known secret that
  // has to be masked although it is quoted under another key.
  Configure(alert->address(), report->address(), "",
            std::string(kNeededSettings) + "shutdown_grace_seconds = 0123456789abcdef0123456789abcdef\n");
  const auto r = Check();
  EXPECT_EQ(r.exit_status, 2) << r.out << r.err;
  EXPECT_TRUE(r.err.starts_with("shutdown_grace_seconds wants a number of seconds from 0 to 86400, not \"")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\"\n")) << r.err;
  EXPECT_EQ(r.err.find("0123456789abcdef0123456789abcdef"), std::string::npos) << r.err;
}

}  // namespace
