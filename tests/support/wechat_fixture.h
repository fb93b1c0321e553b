// Shared set-up of the WeChat, expiry reminder and entry reminder tests: the three scratch databases
// registered as the aliases default, rddp and edb; the alert mailbox (STARTTLS) and the report
// mailbox (implicit TLS) on local SMTP servers; and, per test, a fresh WeChat stand-in the settings
// point at. Everything trusts one test CA.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/http_test_ca.h"
#include "support/mariadb_scratch.h"
#include "support/smtp_test_server.h"
#include "support/wechat_stand_in.h"
#include "support/world_test.h"

namespace testsupport {

inline constexpr const char* kWxAppId = "wx0123456789abcdef";
inline constexpr const char* kWxAppSecret = "5ec2e7a9b1c04d6f8e3a2b1c0d9e8f7a";
inline constexpr const char* kTemplateId = "TplEntryReminder-0123456789abcdefghijklmnop";
inline constexpr const char* kRemindTemplateId = "TplExpiryReminder-0123456789abcdefghijklmno";

class WechatWorld {
 public:
  static WechatWorld& Get();  // built on first use; lives until the program ends

  ScratchDatabase& defaultDb() { return *default_; }
  ScratchDatabase& rddpDb() { return *rddp_; }
  ScratchDatabase& edbDb() { return *edb_; }
  const TestCertificates& certs() const { return certs_; }
  bool ok() const;

  // Every setting but the databases, one "key = value" a line: both mailboxes, the WeChat API at
  // `wxApiUrl`, its app and template ids; alerts go to ops@example.com.
  std::string SectionLines(const std::string& wxApiUrl) const;
  // The three connection strings, one a line.
  std::string DatabaseLines() const;
  // SectionLines as run mode "test" into the program-wide settings.
  void Configure(const std::string& wxApiUrl);
  // Empties the tables the tests fill and forgets mails and log lines received so far.
  void Reset();

  // Mails since the last Reset, after the background work has ended.
  std::vector<ReceivedMail> AlertMails();
  std::vector<ReceivedMail> ReportMails();
  // Task log messages (without time stamps) since the last Reset.
  std::vector<std::string> TaskLog();

 private:
  WechatWorld();
  WorldFolder dir_{"orvane-wechat"};
  TestCertificates certs_;
  std::unique_ptr<ScratchDatabase> default_, rddp_, edb_;
  std::unique_ptr<SmtpTestServer> alert_, report_;
  size_t alertSeen_ = 0, reportSeen_ = 0, logSeen_ = 0;
};

// Base fixture: clean tables, a fresh stand-in, the clock fixed on 9 March 2021 08:30, reminder
// pauses that only move the clock, and WeChat time limits short enough for a silent peer.
class WechatTest : public WorldTest {
 protected:
  WechatTest() : WorldTest(8, 30) {}
  void SetUp() override;
  void TearDown() override;

  WechatWorld& world() { return WechatWorld::Get(); }
  WechatStandIn& wx() { return *wx_; }
  bool Exec(ScratchDatabase& db, const std::string& sql) { return db.Exec(sql); }

  // Runs `body` with standard output captured; returns its error and puts the output in `console`.
  platform::Error Captured(platform::Error (*body)(), std::string* console = nullptr);

  // Seeding helpers.
  void AddWxUser(long userId, const std::string& mobile, const std::string& openId);  // "NULL" for none
  void AddAdmin(long adminId, const std::string& realName, const std::string& mobile, const std::string& email,
                const std::string& role = "ficc_seller");
  void StoreToken(const std::string& token, long long expiresIn);

  std::unique_ptr<WechatStandIn> wx_;
};

}  // namespace testsupport
