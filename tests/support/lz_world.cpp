#include "support/lz_world.h"

#include <algorithm>
#include <filesystem>

#include "models/db/db.h"
#include "platform/background.h"
#include "platform/clock.h"
#include "support/service_config.h"
#include "tovrel_tools/log/log.h"
#include "tovrel_tools/orm/orm.h"
#include "utils/file_log.h"

namespace testsupport {
namespace {

constexpr const char* kMailUser = "alert@example.com";
constexpr const char* kMailPassword = "qwertyuiopasdfgh";
const std::filesystem::path kTaskLog = "tovrellog/orvane_task.log";

std::string requestLogText() {
  std::string all;
  if (!std::filesystem::exists("tovrellog")) return all;
  for (const auto& e : std::filesystem::recursive_directory_iterator("tovrellog")) {
    if (e.is_regular_file() && e.path().string().ends_with(".http.log")) all += ReadFile(e.path());
  }
  return all;
}

std::string tailFrom(const std::string& text, size_t seen) { return text.size() < seen ? text : text.substr(seen); }

}  // namespace

LzWorld& LzWorld::Get() {
  static LzWorld world;
  return world;
}

LzWorld::LzWorld() {
  db_ = std::make_unique<ScratchDatabase>("lz", "edb");
  if (!db_->ok()) return;
  std::filesystem::current_path(dir_.path());
  utils::InitFileLog();
  tovrel_tools::log::InitRequestLog();
  ca_ = MakeTestCa(dir_.path() / "ca");
  setenv("SSL_CERT_FILE", ca_.ca_cert.c_str(), 1);
  unsetenv("SSL_CERT_DIR");
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  SmtpServerOptions options;
  options.auth = "PLAIN,LOGIN";
  options.user = kMailUser;
  options.password = kMailPassword;
  smtp_ = std::make_unique<SmtpTestServer>(dir_.path() / "smtp", ca_, options);
  provider_ = std::make_unique<LzStandIn>(kLzUser, kLzPassword, ca_);

  using namespace tovrel_tools::orm;
  for (const char* alias : {"default", "edb"}) {
    if (auto err = RegisterDataBase(alias, "mysql", db_->ConnectionString("loc=Local"))) ADD_FAILURE() << err.text();
  }
  models::db::RegisterModels();

  Configure();
}

void LzWorld::Configure(const std::string& openapiUrl) {
  const std::string ini = std::string("run_mode = test\n[test]\n") + "alert_smtp_host = " + smtp_->address() +
                          "\nalert_mail_user = " + kMailUser + "\nalert_mail_password = " + kMailPassword +
                          "\nalert_mail_to = ops@example.com\nlz_info_url = " + provider_->infoUrl() +
                          "\nlz_openapi_url = " + (openapiUrl.empty() ? provider_->openapiUrl() : openapiUrl) +
                          "\nlz_username = " + kLzUser + "\nlz_password = \"" + kLzPassword + "\"\n";
  ApplyConfig(ini);
}

void LzWorld::Reset() {
  platform::background::WaitIdle();
  db_->Exec(
      "TRUNCATE TABLE longzhonginfo; TRUNCATE TABLE edbdata_classify; TRUNCATE TABLE longzhongdata; "
      "TRUNCATE TABLE longzhongpriceinfo; TRUNCATE TABLE longzhongpricedata;");
  for (const auto& row : db_->QueryRows("SELECT trigger_name FROM information_schema.triggers WHERE "
                                        "trigger_schema = DATABASE()")) {
    db_->Exec("DROP TRIGGER " + row[0]);
  }
  provider_->Forget();
  Configure();
  mails_seen_ = smtp_->Record()["messages"].size();
  log_seen_ = ReadFile(kTaskLog).size();
  requests_seen_ = requestLogText().size();
}

std::vector<ReceivedMail> LzWorld::Mails() {
  platform::background::WaitIdle();
  std::vector<ReceivedMail> out;
  const auto messages = smtp_->Record()["messages"];
  for (size_t i = mails_seen_; i < messages.size(); ++i) {
    const auto& m = messages[i];
    ReceivedMail mail;
    mail.subject = m["parsed"]["subject"].get<std::string>();
    if (m["parsed"]["html"].is_string()) mail.html = m["parsed"]["html"].get<std::string>();
    if (mail.html.ends_with("\r\n")) mail.html.resize(mail.html.size() - 2);  // the transport's line end
    for (const auto& r : m["rcpt_tos"]) mail.rcpt_tos.push_back(r.get<std::string>());
    out.push_back(std::move(mail));
  }
  std::sort(out.begin(), out.end(), [](const ReceivedMail& a, const ReceivedMail& b) { return a.html < b.html; });
  return out;
}

std::vector<std::string> LzWorld::TaskLog() {
  platform::background::WaitIdle();
  std::vector<std::string> lines;
  const std::string text = tailFrom(ReadFile(kTaskLog), log_seen_);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (line.size() >= 29 && line.compare(23, 6, " [I]  ") == 0) line.erase(0, 29);  // time stamp and tag
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string LzWorld::RequestLog() { return tailFrom(requestLogText(), requests_seen_); }

void LzTest::SetUp() {
  auto& world = LzWorld::Get();
  ASSERT_TRUE(world.db().ok()) << world.db().error();
  world.Reset();
  clock_ = UseManualClock(platform::FromLocal(2021, 3, 9, 11, 0, 0));
}

void LzTest::TearDown() {
  platform::background::WaitIdle();
  platform::SetTimeSource(nullptr);
}

void LzTest::At(int year, int month, int day, int hour, int minute) {
  clock_->Set(platform::FromLocal(year, month, day, hour, minute, 0));
}

platform::Error LzTest::Run(platform::Error (*task)()) {
  testing::internal::CaptureStdout();
  platform::Error err = task();
  console_ = testing::internal::GetCapturedStdout();
  return err;
}

void LzTest::ForgetPauses() { clock_->ForgetPauses(); }

std::vector<long> LzTest::Pauses() {
  std::vector<long> seconds;
  for (const auto d : clock_->Pauses()) seconds.push_back(static_cast<long>(d.count()));
  return seconds;
}

void LzTest::Refuse(const std::string& event, const std::string& table, const std::string& message) {
  Exec("CREATE TRIGGER refuse_" + event + "_" + table + " BEFORE " + event + " ON " + table +
       " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '" + message + "'");
}

std::string LzTest::AllWritten() {
  auto& world = LzWorld::Get();
  std::string all = console_ + world.RequestLog();
  for (const auto& line : world.TaskLog()) all += line + "\n";
  for (const auto& mail : world.Mails()) all += mail.subject + "\n" + mail.html + "\n";
  return all;
}

}  // namespace testsupport
