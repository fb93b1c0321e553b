// Shared set-up of the statistics workbook tests: a MariaDB server of the test program's own (the
// statements reach the platform tables under the fixed database name orvane_rddp, which a shared
// server would let parallel programs trample), a customer database on it as the alias "default",
// and the report mailbox pointed at a local implicit-TLS SMTP server whose mails the tests read.
// The program works in a folder of its own, where the workbooks are saved.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/mariadb_private_server.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/smtp_test_server.h"
#include "support/test_ca.h"
#include "support/world_test.h"

namespace testsupport {

struct ReportMail {
  std::string subject;  // decoded
  std::string html;
  std::vector<std::string> rcpt_tos;
  std::string attachment_name;  // decoded filename of the one attachment; "" for none
  std::string attachment_type;
  std::string attachment;  // its bytes
  std::string raw;         // the message as it arrived
};

class ReportWorld {
 public:
  static ReportWorld& Get();  // built on first use

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  ScratchDatabase& db() { return *db_; }
  const MariaDbServer& server() const { return server_->server(); }
  SmtpTestServer& smtp() { return *smtp_; }
  const TestCa& ca() const { return ca_; }
  const std::filesystem::path& work() const { return work_; }

  // The settings of the run mode "test": the report mailbox on the local server, workbooks to
  // a@example.com and b@example.com, and the given report password.
  void Configure(const std::string& report_password = kReportPassword);
  // Empties the statistics tables (both databases), removes the files of the working folder and
  // forgets the mails and task log lines so far.
  void Reset();

  std::vector<ReportMail> Mails();                // since Reset, after the background work ended
  std::vector<std::string> TaskLog();             // messages since Reset, without time stamps
  std::vector<std::string> WorkingFiles() const;  // regular files of the working folder, sorted

  static constexpr const char* kReportUser = "report@example.com";
  static constexpr const char* kReportPassword = "Rp4$k9!mQ2#xZw";
  static constexpr const char* kRecipients = "a@example.com;b@example.com";

 private:
  ReportWorld();
  WorldFolder dir_{"orvane-stats"};
  std::filesystem::path work_;
  std::unique_ptr<PrivateMariaDb> server_;
  std::unique_ptr<ScratchDatabase> db_;
  TestCa ca_;
  std::unique_ptr<SmtpTestServer> smtp_;
  std::string error_;
  size_t mails_seen_ = 0;
  size_t log_seen_ = 0;
};

// The mails a recording of the SMTP test server holds, from the `from`-th on.
std::vector<ReportMail> ReportMails(const nlohmann::json& record, size_t from = 0);

}  // namespace testsupport
