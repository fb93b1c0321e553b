#include "support/wechat_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "models/db/db.h"
#include "platform/background.h"
#include "platform/clock.h"
#include "services/wechat_http.h"
#include "support/service_config.h"
#include "tovrel_tools/orm/orm.h"
#include "tovrel_tools/orm/query_log.h"
#include "utils/file_log.h"

namespace testsupport {
namespace {

constexpr const char* kAlertUser = "alert@example.com";
constexpr const char* kAlertPassword = "qwertyuiopasdfgh";
constexpr const char* kReportUser = "report@example.com";
constexpr const char* kReportPassword = "Rp4kq9mQ2xZw7v";
const std::filesystem::path kTaskLog = "tovrellog/orvane_task.log";

SmtpServerOptions mailbox(const char* mode, const char* user, const char* password) {
  SmtpServerOptions o;
  o.mode = mode;
  o.auth = "PLAIN,LOGIN";
  o.user = user;
  o.password = password;
  return o;
}

std::vector<ReceivedMail> mailsOf(SmtpTestServer& server, size_t seen) {
  platform::background::WaitIdle();
  std::vector<ReceivedMail> out;
  const auto messages = server.Record()["messages"];
  for (size_t i = seen; i < messages.size(); ++i) {
    const auto& parsed = messages[i]["parsed"];
    ReceivedMail mail{parsed["subject"].get<std::string>(), "", {}};
    if (parsed["html"].is_string()) mail.html = parsed["html"].get<std::string>();
    // The line end before the end-of-data mark is the transport's.
    if (mail.html.ends_with("\r\n")) mail.html.resize(mail.html.size() - 2);
    for (const auto& r : messages[i]["rcpt_tos"]) mail.rcpt_tos.push_back(r.get<std::string>());
    out.push_back(std::move(mail));
  }
  return out;
}

void registerAlias(const char* name, const ScratchDatabase& db) {
  if (auto err = tovrel_tools::orm::RegisterDataBase(name, "mysql", db.ConnectionString("loc=Local"))) {
    ADD_FAILURE() << name << ": " << err.text();
  }
}

}  // namespace

std::string SqlText(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  return out + "'";
}

WechatWorld& WechatWorld::Get() {
  static WechatWorld world;  // every test waits for its background work, so none outlives the program
  return world;
}

WechatWorld::WechatWorld() {
  default_ = std::make_unique<ScratchDatabase>("wx", "default");
  rddp_ = std::make_unique<ScratchDatabase>("wxr", "rddp");
  edb_ = std::make_unique<ScratchDatabase>("wxe", "edb");
  if (!ok()) return;
  // The logs live under the working folder; each test program gets a folder of its own.
  std::filesystem::current_path(dir_.path());
  utils::InitFileLog();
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
  return std::string("alert_smtp_host = ") + alert_->address("localhost") + "\n" +
         "alert_mail_user = " + kAlertUser + "\nalert_mail_password = " + kAlertPassword + "\n" +
         "alert_mail_to = ops@example.com\n" +
         "report_smtp_host = " + report_->address("localhost") + "\n" +
         "report_mail_user = " + kReportUser + "\nreport_mail_password = " + kReportPassword + "\n" +
         "wx_api_url = " + wxApiUrl + "\nwx_appid = " + kWxAppId + "\nwx_appsecret = " + kWxAppSecret +
         "\ntemplate_id = " + kTemplateId + "\nremind_template_id = " + kRemindTemplateId + "\n";
}

std::string WechatWorld::DatabaseLines() const {
  auto url = [](const ScratchDatabase& db) { return db.ConnectionString("loc=Local"); };
  return "mysql_url = " + url(*default_) + "\nmysql_url_rddp = " + url(*rddp_) + "\nmysql_url_edb = " + url(*edb_) +
         "\n";
}

void WechatWorld::Configure(const std::string& wxApiUrl) {
  const std::string ini = "run_mode = test\n[test]\n" + SectionLines(wxApiUrl);
  ApplyConfig(ini);
}

void WechatWorld::Reset() {
  platform::background::WaitIdle();
  default_->Exec("DELETE FROM admin; DELETE FROM wx_user; DELETE FROM wx_token; DELETE FROM company; "
                 "DELETE FROM company_product;");
  rddp_->Exec("DELETE FROM edbinfo_send_msg_record;");
  edb_->Exec("DELETE FROM edbinfo; DELETE FROM edbdata;");
  for (ScratchDatabase* db : {default_.get(), rddp_.get(), edb_.get()}) {
    for (const auto& row : db->QueryRows("SELECT trigger_name FROM information_schema.triggers WHERE "
                                         "trigger_schema = DATABASE()")) {
      db->Exec("DROP TRIGGER " + row[0]);
    }
  }
  alertSeen_ = alert_->Record()["messages"].size();
  reportSeen_ = report_->Record()["messages"].size();
  logSeen_ = ReadFile(kTaskLog).size();
}

std::vector<ReceivedMail> WechatWorld::AlertMails() { return mailsOf(*alert_, alertSeen_); }
std::vector<ReceivedMail> WechatWorld::ReportMails() { return mailsOf(*report_, reportSeen_); }

std::vector<std::string> WechatWorld::TaskLog() {
  platform::background::WaitIdle();
  const std::string text = ReadFile(kTaskLog);
  std::vector<std::string> lines;
  size_t start = text.size() < logSeen_ ? 0 : logSeen_;  // a rotation started the file afresh
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    // Only the message: "2021/03/09 08:30:00.000 [I]  " goes.
    if (line.size() >= 29 && line.compare(23, 6, " [I]  ") == 0) line.erase(0, 29);
    lines.push_back(std::move(line));
  }
  return lines;
}

void WechatTest::SetUp() {
  auto& w = world();
  ASSERT_TRUE(w.ok()) << w.defaultDb().error() << w.rddpDb().error() << w.edbDb().error();
  wx_ = std::make_unique<WechatStandIn>(w.certs());
  w.Configure(wx_->url());
  w.Reset();
  clock_ = UseManualClock(platform::FromLocal(2021, 3, 9, 8, 30, 0));
  clock_->OnPause([clock = clock_.get()](std::chrono::seconds d) { clock->Advance(d); });
  services::SetWxTimeLimitsForTest({std::chrono::milliseconds(2000), std::chrono::milliseconds(800)});
}

void WechatTest::TearDown() {
  platform::background::WaitIdle();
  services::SetWxTimeLimitsForTest({std::chrono::seconds(10), std::chrono::seconds(30)});
  platform::SetTimeSource(nullptr);
  wx_.reset();
}

void WechatTest::At(int year, int month, int day, int hour, int minute, int second) {
  clock_->Set(platform::FromLocal(year, month, day, hour, minute, second));
}

platform::Error WechatTest::Captured(platform::Error (*body)(), std::string* console) {
  testing::internal::CaptureStdout();
  platform::Error err = body();
  platform::background::WaitIdle();
  const std::string out = testing::internal::GetCapturedStdout();
  if (console) *console = out;
  return err;
}

void WechatTest::AddWxUser(long userId, const std::string& mobile, const std::string& openId) {
  Exec(world().defaultDb(), "INSERT INTO wx_user (user_id, mobile, open_id) VALUES (" + std::to_string(userId) + ", " +
                                (mobile == "NULL" ? mobile : SqlText(mobile)) + ", " +
                                (openId == "NULL" ? openId : SqlText(openId)) + ")");
}

void WechatTest::AddAdmin(long adminId, const std::string& realName, const std::string& mobile,
                          const std::string& email, const std::string& role) {
  Exec(world().defaultDb(), "INSERT INTO admin (admin_id, real_name, mobile, email, role_type_code) VALUES (" +
                                std::to_string(adminId) + ", " + SqlText(realName) + ", " + SqlText(mobile) + ", " +
                                SqlText(email) + ", " + SqlText(role) + ")");
}

void WechatTest::StoreToken(const std::string& token, long long expiresIn) {
  Exec(world().defaultDb(), "INSERT INTO wx_token (access_token, expires_in) VALUES (" + SqlText(token) + ", " +
                                std::to_string(expiresIn) + ")");
}

}  // namespace testsupport
