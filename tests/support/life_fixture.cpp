#include "support/life_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "models/db/db.h"
#include "platform/background.h"
#include "platform/clock.h"
#include "support/service_config.h"
#include "tovrel_tools/orm/orm.h"
#include "tovrel_tools/orm/query_log.h"
#include "utils/file_log.h"

namespace testsupport {
namespace {

constexpr const char* kMailUser = "alert@example.com";
constexpr const char* kMailPassword = "qwertyuiopasdfgh";

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  return out + "'";
}

const std::filesystem::path kTaskLog = "tovrellog/orvane_task.log";
const std::filesystem::path kQueryLog = "binlog/binlog.log";

// The lines of `text` from a log file, each without its time stamp and tag; "" where it has none.
std::vector<std::string> logMessages(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    // Only the message is of interest: drop "2021/03/09 00:10:00.000 [I]  ".
    if (line.size() >= 29 && line.compare(23, 6, " [I]  ") == 0) line.erase(0, 29);
    lines.push_back(std::move(line));
  }
  return lines;
}

// What a log file gained since it held `seen` bytes; after a rotation (the clock moved to another day)
// the file was started afresh and all of it is new.
std::string logTail(const std::filesystem::path& file, size_t seen) {
  const std::string text = ReadFile(file);
  return text.size() < seen ? text : text.substr(seen);
}

std::string dateOrNull(const std::string& d) { return d.empty() ? "NULL" : quoted(d); }

}  // namespace

MariaDbServer& chosenServer() {
  static MariaDbServer server = TestMariaDb();
  return server;
}

void LifeWorld::UseServer(const MariaDbServer& server) { chosenServer() = server; }

LifeWorld& LifeWorld::Get() {
  static LifeWorld world;  // every test waits for its background work, so none outlives the program
  return world;
}

LifeWorld::LifeWorld() {
  db_ = std::make_unique<ScratchDatabase>("life", "default", chosenServer());
  if (!db_->ok()) return;
  // The task log lives under the working folder; each test program gets a folder of its own.
  std::filesystem::current_path(dir_.path());
  utils::InitFileLog();
  if (auto err = tovrel_tools::orm::InitBinLog()) ADD_FAILURE() << err.text();
  ca_ = MakeTestCa(dir_.path() / "ca");
  setenv("SSL_CERT_FILE", ca_.ca_cert.c_str(), 1);
  SmtpServerOptions options;
  options.mode = "starttls";
  options.auth = "PLAIN,LOGIN";
  options.user = kMailUser;
  options.password = kMailPassword;
  smtp_ = std::make_unique<SmtpTestServer>(dir_.path() / "smtp", ca_, options);

  using namespace tovrel_tools::orm;
  if (auto err = RegisterDataBase("default", "mysql", db_->ConnectionString("loc=Local"))) {
    ADD_FAILURE() << err.text();
  }
  models::db::RegisterModels();
  Configure();
}

void LifeWorld::Configure(const std::string& run_mode) {
  const std::string ini = "run_mode = " + run_mode + "\n[" + run_mode + "]\n" +
                          "alert_smtp_host = " + smtp_->address("localhost") + "\n" +
                          "alert_mail_user = " + kMailUser + "\n" + "alert_mail_password = " + kMailPassword +
                          "\n" + "alert_mail_to = ops@example.com\n";
  ApplyConfig(ini);
}

void LifeWorld::Reset() {
  platform::background::WaitIdle();
  db_->Exec(
      "DELETE FROM company; DELETE FROM company_product; DELETE FROM company_report_permission; "
      "DELETE FROM company_report_permission_log; DELETE FROM company_operation_record; "
      "DELETE FROM company_approval;");
  for (const auto& row : db_->QueryRows("SELECT trigger_name FROM information_schema.triggers WHERE "
                                        "trigger_schema = DATABASE()")) {
    db_->Exec("DROP TRIGGER " + row[0]);
  }
  mails_seen_ = smtp_->Record()["messages"].size();
  log_seen_ = ReadFile(kTaskLog).size();
  statements_seen_ = ReadFile(kQueryLog).size();
}

std::vector<std::string> LifeWorld::TaskLog() {
  platform::background::WaitIdle();
  return logMessages(logTail(kTaskLog, log_seen_));
}

std::vector<std::string> LifeWorld::Statements() {
  platform::background::WaitIdle();
  std::vector<std::string> out;
  for (auto& m : logMessages(logTail(kQueryLog, statements_seen_))) {
    // " -[Queries/default] - [  OK /     db.Exec /     0.3ms] - [" comes before the SQL text.
    const size_t sql = m.find("ms] - [");
    out.push_back(sql == std::string::npos ? m : m.substr(sql + 7));
  }
  return out;
}

std::vector<ReceivedMail> LifeWorld::Mails() {
  platform::background::WaitIdle();
  std::vector<ReceivedMail> out;
  const auto messages = smtp_->Record()["messages"];
  for (size_t i = mails_seen_; i < messages.size(); ++i) {
    const auto& m = messages[i];
    ReceivedMail mail;
    mail.subject = m["parsed"]["subject"].get<std::string>();
    if (m["parsed"]["html"].is_string()) mail.html = m["parsed"]["html"].get<std::string>();
    // The line end before the end-of-data mark belongs to the transport, not to the body.
    if (mail.html.size() >= 2 && mail.html.compare(mail.html.size() - 2, 2, "\r\n") == 0) mail.html.resize(mail.html.size() - 2);
    for (const auto& r : m["rcpt_tos"]) mail.rcpt_tos.push_back(r.get<std::string>());
    out.push_back(std::move(mail));
  }
  return out;
}

void ExpectAlert(const ReceivedMail& mail, const std::string& title, const std::string& body) {
  EXPECT_EQ(mail.rcpt_tos, std::vector<std::string>{"ops@example.com"});
  ASSERT_EQ(mail.subject.size(), title.size() + 17) << mail.subject;
  EXPECT_EQ(mail.subject.substr(0, title.size() + 1), title + " ");
  EXPECT_EQ(mail.subject.substr(title.size() + 1).find_first_not_of(
                "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*"),
            std::string::npos)
      << mail.subject;
  EXPECT_EQ(mail.html, body);
}

void LifeTest::SetUp() {
  auto& world = LifeWorld::Get();
  ASSERT_TRUE(world.db().ok()) << world.db().error();
  world.Configure("test");
  world.Reset();
  clock_ = UseManualClock(platform::FromLocal(2021, 3, 9, 0, 10, 0));
}

void LifeTest::TearDown() {
  platform::background::WaitIdle();
  platform::SetTimeSource(nullptr);
}

void LifeTest::At(int year, int month, int day, int hour, int minute) {
  clock_->Set(platform::FromLocal(year, month, day, hour, minute, 0));
}

void LifeTest::AddCompany(long id, const std::string& name, int type) {
  Exec("INSERT INTO company (company_id, company_name, type, start_date, end_date) VALUES (" + std::to_string(id) +
       ", " + quoted(name) + ", " + std::to_string(type) + ", '2020-01-01', '2020-12-31')");
}

void LifeTest::AddProduct(long companyId, long productId, const std::string& status, const std::string& endDate,
                          const std::string& freezeEndDate, const std::string& productName) {
  const std::string name = productName.empty() ? "产品" + std::to_string(productId) : productName;
  Exec("INSERT INTO company_product (company_id, product_id, product_name, company_name, status, start_date, "
       "end_date, freeze_end_date) VALUES (" +
       std::to_string(companyId) + ", " + std::to_string(productId) + ", " + quoted(name) + ", " +
       quoted("产品表客户" + std::to_string(companyId)) + ", " + quoted(status) + ", '2020-01-01', " +
       dateOrNull(endDate) + ", " + dateOrNull(freezeEndDate) + ")");
}

void LifeTest::AddPermission(long id, long companyId, long productId, const std::string& status,
                             const std::string& endDate, const std::string& productName) {
  const std::string name = productName.empty() ? "产品" + std::to_string(productId) : productName;
  Exec("INSERT INTO company_report_permission (company_report_permission_id, company_id, product_id, product_name, "
       "status, start_date, end_date) VALUES (" +
       std::to_string(id) + ", " + std::to_string(companyId) + ", " + std::to_string(productId) + ", " +
       quoted(name) + ", " + quoted(status) + ", '2020-01-01', " + dateOrNull(endDate) + ")");
}

void LifeTest::AddApproval(long companyId, long productId, const std::string& approveStatus) {
  Exec("INSERT INTO company_approval (company_id, product_id, approve_status) VALUES (" + std::to_string(companyId) +
       ", " + std::to_string(productId) + ", " + quoted(approveStatus) + ")");
}

void LifeTest::RefuseUpdates(const std::string& table, long companyId, const std::string& message) {
  const std::string name = "refuse_" + table + "_" + std::to_string(companyId);
  Exec("CREATE TRIGGER " + name + " BEFORE UPDATE ON " + table + " FOR EACH ROW BEGIN IF OLD.company_id = " +
       std::to_string(companyId) + " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = " + quoted(message) +
       "; END IF; END");
}

}  // namespace testsupport
