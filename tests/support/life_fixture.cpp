/*
 * Sets up one world per program, with a scratch database, a mail server and settings, and cleans
 * it before each test. Reset empties the tables and notes how far the mails, the task log and the
 * query log have grown; Mails, TaskLog and Statements then return only what came after those
 * marks. LifeTest::SetUp configures, resets and then runs the base set-up, and the seeding helpers
 * write rows straight into the database with SQL.
 */
#include "support/life_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "models/db/db.h"
#include "platform/background/background.h"
#include "support/service_config.h"
#include "tovrel_tools/orm/orm.h"
#include "tovrel_tools/orm/query_log.h"

namespace testsupport {
namespace {

constexpr const char* kMailUser = "alert@example.com";
constexpr const char* kMailPassword = "qwertyuiopasdfgh";

// A relative path, so it is found only while the program works in the folder entered by the
// LifeWorld constructor.
const std::filesystem::path kQueryLog = "binlog/binlog.log";

// An empty date becomes the bare keyword NULL, while a given one goes through SqlText as a text
// value.
std::string dateOrNull(const std::string& d) { return d.empty() ? "NULL" : SqlText(d); }

}  // namespace

// The static is filled with the shared server on first use, and the returned reference lets
// UseServer replace it.
MariaDbServer& chosenServer() {
  static MariaDbServer server = TestMariaDb();
  return server;
}

// The LifeWorld constructor reads the choice once, so a later call would not move a database that
// already exists.
void LifeWorld::UseServer(const MariaDbServer& server) { chosenServer() = server; }

LifeWorld& LifeWorld::Get() {
  static LifeWorld world;  // every test waits for its background work, so none outlives the program
  return world;
}

LifeWorld::LifeWorld() {
  db_ = std::make_unique<ScratchDatabase>("life", "default", chosenServer());
  // This early return leaves smtp_ null. LifeTest::SetUp checks ok() before it calls Configure,
  // which dereferences smtp_.
  if (!db_->ok()) return;
  // The task log lives under the working folder; each test program gets a folder of its own.
  dir_.Enter();
  // Has to follow Enter, because the log path is relative to the working folder.
  if (auto err = tovrel_tools::orm::InitBinLog()) ADD_FAILURE() << err.text();
  ca_ = MakeTestCa(dir_.path() / "ca");
  // The mail server's certificate comes from this throwaway CA, so TLS clients in this process
  // need it as their trust file.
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
  // Comes after smtp_ is made, since the settings contain that server's address.
  Configure();
}

void LifeWorld::Configure(const std::string& run_mode) {
  // For "test" the text starts with "run_mode = test" and a section "[test]", so the mode named is
  // also the section that holds the mail settings.
  const std::string ini = "run_mode = " + run_mode + "\n[" + run_mode + "]\n" +
                          "alert_smtp_host = " + smtp_->address("localhost") + "\n" + "alert_mail_user = " + kMailUser +
                          "\n" + "alert_mail_password = " + kMailPassword + "\n" + "alert_mail_to = ops@example.com\n";
  ApplyConfig(ini);
}

void LifeWorld::Reset() {
  // Work left over from the previous test could otherwise still add rows or mails after the
  // cleaning.
  platform::background::WaitIdle();
  db_->Exec(
      "DELETE FROM company; DELETE FROM company_product; DELETE FROM company_report_permission; "
      "DELETE FROM company_report_permission_log; DELETE FROM company_operation_record; "
      "DELETE FROM company_approval;");
  // Triggers made by RefuseUpdates would otherwise go on refusing updates in later tests. They
  // fire on UPDATE only, so they do not hinder the deletes above.
  DropTriggers(*db_);
  // The three marks are taken last, so whatever earlier tests left behind lies before them.
  mails_seen_ = MailCount(*smtp_);
  log_seen_ = TaskLogSize();
  statements_seen_ = ReadFile(kQueryLog).size();
}

std::vector<std::string> LifeWorld::TaskLog() { return TaskLogSince(log_seen_); }

std::vector<std::string> LifeWorld::Statements() {
  // Statements from background work reach the log only once that work has run, so it is waited for
  // first.
  platform::background::WaitIdle();
  std::vector<std::string> out;
  // With a mark of 500, a file of 800 bytes is read from byte 500 on, and one of 120 bytes from
  // its start.
  const std::string text = ReadFile(kQueryLog);
  // A rotation (the clock moved to another day) started the file afresh.
  for (auto& m : LogMessages(text.size() < statements_seen_ ? text : text.substr(statements_seen_))) {
    // " -[Queries/default] - [  OK /     db.Exec /     0.3ms] - [" comes before the SQL text.
    const size_t sql = m.find("ms] - [");
    // The marker is 7 characters long, so the text after it begins with the SQL itself. A message
    // without the marker is kept whole.
    out.push_back(sql == std::string::npos ? m : m.substr(sql + 7));
  }
  return out;
}

std::vector<ReceivedMail> LifeWorld::Mails() { return MailsSince(*smtp_, mails_seen_); }

void LifeTest::SetUp() {
  auto& world = LifeWorld::Get();
  // A failed ASSERT leaves SetUp at once, so a missing database does not lead on to the null mail
  // server.
  ASSERT_TRUE(world.db().ok()) << world.db().error();
  world.Configure("test");
  world.Reset();
  WorldTest::SetUp();
}

void LifeTest::AddCompany(long id, const std::string& name, int type) {
  Exec("INSERT INTO company (company_id, company_name, type, start_date, end_date) VALUES (" + std::to_string(id) +
       ", " + SqlText(name) + ", " + std::to_string(type) + ", '2020-01-01', '2020-12-31')");
}

void LifeTest::AddProduct(long companyId, long productId, const std::string& status, const std::string& endDate,
                          const std::string& freezeEndDate, const std::string& productName) {
  // Without a name, product 7 is called "产品7"; AddPermission uses the same default, so both tables
  // agree.
  const std::string name = productName.empty() ? "产品" + std::to_string(productId) : productName;
  // The company_name stored here is "产品表客户" plus the id and not the name given to AddCompany, so a
  // result can show which table its name came from.
  Exec(
      "INSERT INTO company_product (company_id, product_id, product_name, company_name, status, start_date, "
      "end_date, freeze_end_date) VALUES (" +
      std::to_string(companyId) + ", " + std::to_string(productId) + ", " + SqlText(name) + ", " +
      SqlText("产品表客户" + std::to_string(companyId)) + ", " + SqlText(status) + ", '2020-01-01', " +
      dateOrNull(endDate) + ", " + dateOrNull(freezeEndDate) + ")");
}

void LifeTest::AddPermission(long id, long companyId, long productId, const std::string& status,
                             const std::string& endDate, const std::string& productName) {
  const std::string name = productName.empty() ? "产品" + std::to_string(productId) : productName;
  Exec(
      "INSERT INTO company_report_permission (company_report_permission_id, company_id, product_id, product_name, "
      "status, start_date, end_date) VALUES (" +
      std::to_string(id) + ", " + std::to_string(companyId) + ", " + std::to_string(productId) + ", " + SqlText(name) +
      ", " + SqlText(status) + ", '2020-01-01', " + dateOrNull(endDate) + ")");
}

void LifeTest::AddApproval(long companyId, long productId, const std::string& approveStatus) {
  Exec("INSERT INTO company_approval (company_id, product_id, approve_status) VALUES (" + std::to_string(companyId) +
       ", " + std::to_string(productId) + ", " + SqlText(approveStatus) + ")");
}

void LifeTest::RefuseUpdates(const std::string& table, long companyId, const std::string& message) {
  // Table company and id 7 give "refuse_company_7". Trigger names are unique within a database, so
  // a second refusal for the same pair fails until the first is dropped.
  const std::string name = "refuse_" + table + "_" + std::to_string(companyId);
  // SQLSTATE 45000 is the state for user-defined errors: an UPDATE that reaches a row of this
  // company fails with the message, while rows of other companies pass.
  Exec("CREATE TRIGGER " + name + " BEFORE UPDATE ON " + table +
       " FOR EACH ROW BEGIN IF OLD.company_id = " + std::to_string(companyId) +
       " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = " + SqlText(message) + "; END IF; END");
}

}  // namespace testsupport
