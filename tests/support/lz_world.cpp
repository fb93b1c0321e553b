#include "support/lz_world.h"

#include <algorithm>
#include <filesystem>

#include "models/db/db.h"
#include "platform/background/background.h"
#include "services/longzhong.h"
#include "support/service_config.h"
#include "tovrel_tools/log/log.h"
#include "tovrel_tools/orm/orm.h"

namespace testsupport {
namespace {

constexpr const char* kMailUser = "alert@example.com";
constexpr const char* kMailPassword = "qwertyuiopasdfgh";

std::string requestLogText() {
  std::string all;
  // The directory iterator throws on a missing folder, so a run without a log folder yet counts as
  // empty text.
  if (!std::filesystem::exists("tovrellog")) return all;
  for (const auto& e : std::filesystem::recursive_directory_iterator("tovrellog")) {
    if (e.is_regular_file() && e.path().string().ends_with(".http.log")) all += ReadFile(e.path());
  }
  return all;
}

// What a log gained since it held `seen` bytes; all of it after a rotation.
std::string tailFrom(const std::string& text, size_t seen) { return text.size() < seen ? text : text.substr(seen); }

}  // namespace

LzWorld& LzWorld::Get() {
  static LzWorld world;
  return world;
}

LzWorld::LzWorld() {
  db_ = std::make_unique<ScratchDatabase>("lz", "edb");
  if (!db_->ok()) return;
  dir_.Enter();
  tovrel_tools::log::InitRequestLog();
  ca_ = MakeTestCa(dir_.path() / "ca");
  // OpenSSL takes its default trust store from these two variables, so only the test CA remains in
  // it. This must precede the first TLS client that loads the defaults.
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
  // Both aliases lead to the same scratch database, so rows written through one are visible
  // through the other.
  for (const char* alias : {"default", "edb"}) {
    if (auto err = RegisterDataBase(alias, "mysql", db_->ConnectionString("loc=Local"))) ADD_FAILURE() << err.text();
  }
  models::db::RegisterModels();

  Configure();
}

void LzWorld::Configure(const std::string& openapiUrl) {
  // The password stands in double quotes because it contains a space and marks such as & and %.
  const std::string ini = std::string("run_mode = test\n[test]\n") + "alert_smtp_host = " + smtp_->address() +
                          "\nalert_mail_user = " + kMailUser + "\nalert_mail_password = " + kMailPassword +
                          "\nalert_mail_to = ops@example.com\nlz_info_url = " + provider_->infoUrl() +
                          "\nlz_openapi_url = " + (openapiUrl.empty() ? provider_->openapiUrl() : openapiUrl) +
                          "\nlz_username = " + kLzUser + "\nlz_password = \"" + kLzPassword + "\"\n";
  ApplyConfig(ini);
}

void LzWorld::Reset() {
  // Comes first, because a task still running from the previous test could add rows, mails or log
  // lines after the clearing below.
  platform::background::WaitIdle();
  db_->Exec(
      "TRUNCATE TABLE longzhonginfo; TRUNCATE TABLE edbdata_classify; TRUNCATE TABLE longzhongdata; "
      "TRUNCATE TABLE longzhongpriceinfo; TRUNCATE TABLE longzhongpricedata;");
  // Triggers made by Refuse outlive the test that made them and would go on failing its
  // successors' writes.
  DropTriggers(*db_);
  provider_->Forget();
  Configure();
  mails_seen_ = MailCount(*smtp_);
  log_seen_ = TaskLogSize();
  requests_seen_ = requestLogText().size();
}

std::vector<ReceivedMail> LzWorld::Mails() {
  std::vector<ReceivedMail> out = MailsSince(*smtp_, mails_seen_);
  std::sort(out.begin(), out.end(), [](const ReceivedMail& a, const ReceivedMail& b) { return a.html < b.html; });
  return out;
}

std::vector<std::string> LzWorld::TaskLog() { return TaskLogSince(log_seen_); }

std::string LzWorld::RequestLog() { return tailFrom(requestLogText(), requests_seen_); }

void LzTest::SetUp() {
  auto& world = LzWorld::Get();
  ASSERT_TRUE(world.db().ok()) << world.db().error();
  world.Reset();
  WorldTest::SetUp();
}

platform::Error LzTest::Run(platform::Error (*task)()) {
  testing::internal::CaptureStdout();
  platform::Error err = task();
  console_ = testing::internal::GetCapturedStdout();
  return err;
}

void LzTest::ForgetPauses() { clock().ForgetPauses(); }

std::vector<long> LzTest::Pauses() {
  std::vector<long> seconds;
  for (const auto d : clock().Pauses()) seconds.push_back(static_cast<long>(d.count()));
  return seconds;
}

// Refuse("INSERT", "longzhonginfo") creates the trigger refuse_INSERT_longzhonginfo. SQLSTATE
// 45000 is the state for user-defined errors, and raising it before the row is written makes the
// statement fail. The message is placed between single quotes as it is, so it must not contain
// one.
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
