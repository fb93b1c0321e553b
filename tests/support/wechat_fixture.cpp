#include "support/wechat_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "models/db/db.h"
#include "platform/background/background.h"
#include "platform/time/clock.h"
#include "services/wechat_http.h"
#include "support/service_config.h"
#include "tovrel_tools/orm/orm.h"
#include "tovrel_tools/orm/query_log.h"

namespace testsupport {
namespace {

constexpr const char* kAlertUser = "alert@example.com";
constexpr const char* kAlertPassword = "qwertyuiopasdfgh";
constexpr const char* kReportUser = "report@example.com";
constexpr const char* kReportPassword = "Rp4kq9mQ2xZw7v";

SmtpServerOptions mailbox(const char* mode, const char* user, const char* password) {
  SmtpServerOptions o;
  o.mode = mode;
  o.auth = "PLAIN,LOGIN";
  o.user = user;
  o.password = password;
  return o;
}

void registerAlias(const char* name, const ScratchDatabase& db) {
  // A failure is recorded without stopping, so the remaining aliases are still registered.
  if (auto err = tovrel_tools::orm::RegisterDataBase(name, "mysql", db.ConnectionString("loc=Local"))) {
    ADD_FAILURE() << name << ": " << err.text();
  }
}

}  // namespace

WechatWorld& WechatWorld::Get() {
  static WechatWorld world;  // every test waits for its background work, so none outlives the program
  return world;
}

WechatWorld::WechatWorld() {
  default_ = std::make_unique<ScratchDatabase>("wx", "default");
  rddp_ = std::make_unique<ScratchDatabase>("wxr", "rddp");
  edb_ = std::make_unique<ScratchDatabase>("wxe", "edb");
  // Without all three databases the rest is skipped and the mail servers stay null. SetUp checks
  // ok() before it uses them.
  if (!ok()) return;
  // The logs live under the working folder; each test program gets a folder of its own.
  dir_.Enter();
  // Comes after Enter(), so that its files land in the world's folder and not where the program
  // was started.
  if (auto err = tovrel_tools::orm::InitBinLog()) ADD_FAILURE() << err.text();
  certs_ = MakeTestCertificates(dir_.path() / "ca");
  TrustTestCa(certs_);
  const TestCa ca{certs_.ca_cert, certs_.server_cert, certs_.server_key};
  alert_ = std::make_unique<SmtpTestServer>(dir_.path() / "alert", ca, mailbox("starttls", kAlertUser, kAlertPassword));
  report_ = std::make_unique<SmtpTestServer>(dir_.path() / "report", ca, mailbox("tls", kReportUser, kReportPassword));
  registerAlias("default", *default_);
  registerAlias("rddp", *rddp_);
  registerAlias("edb", *edb_);
  models::db::RegisterModels();
}

bool WechatWorld::ok() const { return default_->ok() && rddp_->ok() && edb_->ok(); }

std::string WechatWorld::SectionLines(const std::string& wxApiUrl) const {
  return std::string("alert_smtp_host = ") + alert_->address("localhost") + "\n" + "alert_mail_user = " + kAlertUser +
         "\nalert_mail_password = " + kAlertPassword + "\n" + "alert_mail_to = ops@example.com\n" +
         "report_smtp_host = " + report_->address("localhost") + "\n" + "report_mail_user = " + kReportUser +
         "\nreport_mail_password = " + kReportPassword + "\n" + "wx_api_url = " + wxApiUrl +
         "\nwx_appid = " + kWxAppId + "\nwx_appsecret = " + kWxAppSecret + "\ntemplate_id = " + kTemplateId +
         "\nremind_template_id = " + kRemindTemplateId + "\n";
}

std::string WechatWorld::DatabaseLines() const {
  auto url = [](const ScratchDatabase& db) { return db.ConnectionString("loc=Local"); };
  return "mysql_url = " + url(*default_) + "\nmysql_url_rddp = " + url(*rddp_) + "\nmysql_url_edb = " + url(*edb_) +
         "\n";
}

void WechatWorld::Configure(const std::string& wxApiUrl) {
  // The section name has to match the value of run_mode. The database lines are left out, as the
  // aliases are registered directly.
  const std::string ini = "run_mode = test\n[test]\n" + SectionLines(wxApiUrl);
  ApplyConfig(ini);
}

void WechatWorld::Reset() {
  // A job still running could insert rows or send mail after the clean-up, and the next test would
  // count them as its own.
  platform::background::WaitIdle();
  default_->Exec(
      "DELETE FROM admin; DELETE FROM wx_user; DELETE FROM wx_token; DELETE FROM company; "
      "DELETE FROM company_product;");
  rddp_->Exec("DELETE FROM edbinfo_send_msg_record;");
  edb_->Exec("DELETE FROM edbinfo; DELETE FROM edbdata;");
  // A trigger left by one test would act on the writes of the next.
  for (ScratchDatabase* db : {default_.get(), rddp_.get(), edb_.get()}) DropTriggers(*db);
  // These marks are positions in growing records: with 3 mails recorded the mark is 3, and
  // AlertMails starts at index 3. The counting itself does not wait, which is why the wait stands
  // at the top.
  alertSeen_ = MailCount(*alert_);
  reportSeen_ = MailCount(*report_);
  logSeen_ = TaskLogSize();
}

std::vector<ReceivedMail> WechatWorld::AlertMails() { return MailsSince(*alert_, alertSeen_); }
std::vector<ReceivedMail> WechatWorld::ReportMails() { return MailsSince(*report_, reportSeen_); }

std::vector<std::string> WechatWorld::TaskLog() { return TaskLogSince(logSeen_); }

void WechatTest::SetUp() {
  auto& w = world();
  // A failed assertion returns at once and the test body is not run. TearDown still is, with `wx_`
  // null, which its reset accepts.
  ASSERT_TRUE(w.ok()) << w.defaultDb().error() << w.rddpDb().error() << w.edbDb().error();
  // Must exist before Configure, because its port is chosen at start and is part of the address
  // written to the settings.
  wx_ = std::make_unique<WechatStandIn>(w.certs());
  w.Configure(wx_->url());
  w.Reset();
  // A silent peer would otherwise hold a test for as long as the limits of 10 and 30 seconds that
  // TearDown sets.
  services::SetWxTimeLimitsForTest({std::chrono::milliseconds(2000), std::chrono::milliseconds(800)});
  // Installs the manual clock, so it has to come before the pause handler is attached to that
  // clock.
  WorldTest::SetUp();
  // The reminders' pauses move the clock instead of waiting.
  clock().OnPause([c = &clock()](std::chrono::seconds d) { c->Advance(d); });
}

void WechatTest::TearDown() {
  WorldTest::TearDown();
  services::SetWxTimeLimitsForTest({std::chrono::seconds(10), std::chrono::seconds(30)});
  wx_.reset();
}

platform::Error WechatTest::Captured(platform::Error (*body)(), std::string* console) {
  testing::internal::CaptureStdout();
  platform::Error err = body();
  // Waiting inside the capture includes what background jobs started by `body` print, and keeps
  // their output from spilling into later tests.
  platform::background::WaitIdle();
  const std::string out = testing::internal::GetCapturedStdout();
  if (console) *console = out;
  return err;
}

// The exact text "NULL" goes in unquoted and becomes an SQL NULL; anything else is quoted by
// SqlText. An empty string therefore stays an empty string and is not NULL.
void WechatTest::AddWxUser(long userId, const std::string& mobile, const std::string& openId) {
  Exec(world().defaultDb(), "INSERT INTO wx_user (user_id, mobile, open_id) VALUES (" + std::to_string(userId) + ", " +
                                (mobile == "NULL" ? mobile : SqlText(mobile)) + ", " +
                                (openId == "NULL" ? openId : SqlText(openId)) + ")");
}

// Text passes through SqlText, so an apostrophe in a name does not end the literal.
void WechatTest::AddAdmin(long adminId, const std::string& realName, const std::string& mobile,
                          const std::string& email, const std::string& role) {
  Exec(world().defaultDb(), "INSERT INTO admin (admin_id, real_name, mobile, email, role_type_code) VALUES (" +
                                std::to_string(adminId) + ", " + SqlText(realName) + ", " + SqlText(mobile) + ", " +
                                SqlText(email) + ", " + SqlText(role) + ")");
}

// Adds a row beside those already there; the table is emptied by Reset, not here.
void WechatTest::StoreToken(const std::string& token, long long expiresIn) {
  Exec(world().defaultDb(), "INSERT INTO wx_token (access_token, expires_in) VALUES (" + SqlText(token) + ", " +
                                std::to_string(expiresIn) + ")");
}

}  // namespace testsupport
