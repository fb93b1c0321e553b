/*
 * Builds one process-wide set of servers for the workbook tests and reads back what the program
 * under test mailed, logged and saved. The constructor starts the database, moves into the working
 * folder, opens the logs and then starts the mail server, keeping a failure as text for ok() and
 * error(). A test checks ok() first, since a failed database start leaves later members null.
 * Reset clears tables and files and records two marks; Mails and TaskLog return only what came
 * after them.
 */
#include "support/xlsx_report_world.h"

#include <stdlib.h>

#include <algorithm>

#include "platform/background/background.h"
#include "support/service_config.h"
#include "tovrel_tools/orm/orm.h"
#include "tovrel_tools/orm/query_log.h"
#include "utils/file_log.h"

namespace testsupport {

std::vector<ReportMail> ReportMails(const nlohmann::json& record, size_t from) {
  std::vector<ReportMail> out;
  const auto& messages = record["messages"];
  for (size_t i = from; i < messages.size(); ++i) {
    const auto& parsed = messages[i]["parsed"];
    ReportMail m;
    m.subject = parsed["subject"].get<std::string>();
    // A value that is not a string, such as null, leaves html empty instead of throwing.
    if (parsed["html"].is_string()) m.html = parsed["html"].get<std::string>();
    for (const auto& r : messages[i]["rcpt_tos"]) m.rcpt_tos.push_back(r.get<std::string>());
    m.raw = DecodeBase64(messages[i]["raw"].get<std::string>());
    // Only the first attachment is kept, so a mail with two looks the same here as a mail with
    // one.
    if (!parsed["attachments"].empty()) {
      const auto& a = parsed["attachments"][0];
      m.attachment_name = a["filename"].get<std::string>();
      m.attachment_type = a["content_type"].get<std::string>();
      m.attachment = DecodeBase64(a["data"].get<std::string>());
    }
    out.push_back(std::move(m));
  }
  return out;
}

ReportWorld& ReportWorld::Get() {
  static ReportWorld world;  // every test waits for its background work, so none outlives the program
  return world;
}

// The workbooks get a subfolder, apart from the CA and mail server files, so WorkingFiles does not
// list those. dir_ is declared before work_ and therefore exists when the path is formed.
ReportWorld::ReportWorld() : work_(dir_.path() / "work") {
  server_ = std::make_unique<PrivateMariaDb>();
  if (!server_->ok()) {
    error_ = server_->server().error;
    return;
  }
  db_ = std::make_unique<ScratchDatabase>("stats", "default", server_->server());
  if (!db_->ok()) {
    error_ = db_->error();
    return;
  }
  std::filesystem::create_directories(work_);
  // The folder changes before the logs are opened, because the task log is located relative to it.
  std::filesystem::current_path(work_);
  utils::InitFileLog();
  if (auto err = tovrel_tools::orm::InitBinLog()) error_ = err.text();
  ca_ = MakeTestCa(dir_.path() / "ca");
  // OpenSSL reads its default CA file from this variable, which lets clients accept the local mail
  // server's certificate.
  setenv("SSL_CERT_FILE", ca_.ca_cert.c_str(), 1);
  SmtpServerOptions options;
  options.mode = "tls";
  options.user = kReportUser;
  options.password = kReportPassword;
  smtp_ = std::make_unique<SmtpTestServer>(dir_.path() / "smtp", ca_, options);
  if (auto err = tovrel_tools::orm::RegisterDataBase("default", "mysql", db_->ConnectionString("loc=Local"))) {
    error_ = err.text();
  }
}

void ReportWorld::Configure(const std::string& report_password) {
  const std::string ini = std::string("run_mode = test\n[test]\n") +
                          "report_smtp_host = " + smtp_->address("127.0.0.1") + "\n" +
                          "report_mail_user = " + kReportUser + "\n" + "report_mail_password = \"" + report_password +
                          "\"\n" + "report_mail_to = " + kRecipients + "\n";
  ApplyConfig(ini);
}

void ReportWorld::Reset() {
  // Waiting first keeps a late task from adding a row, file or mail after the clean-up and the
  // marks.
  platform::background::WaitIdle();
  db_->Exec(
      "DELETE FROM company; DELETE FROM wx_user; DELETE FROM user_view_history; DELETE FROM research_report; "
      "DELETE FROM research_report_type; DELETE FROM report_chapter_type; DELETE FROM orvane_rddp.report; "
      "DELETE FROM orvane_rddp.report_view_record;");
  // Only regular files go; the log's subfolder stays, so the log can still be written.
  for (const auto& name : WorkingFiles()) std::filesystem::remove(work_ / name);
  mails_seen_ = smtp_->Record()["messages"].size();
  log_seen_ = TaskLogSize();
}

std::vector<ReportMail> ReportWorld::Mails() {
  platform::background::WaitIdle();
  return ReportMails(smtp_->Record(), mails_seen_);
}

std::vector<std::string> ReportWorld::TaskLog() { return TaskLogSince(log_seen_); }

std::vector<std::string> ReportWorld::WorkingFiles() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(work_)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are sorted to compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
