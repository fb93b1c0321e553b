/*
 * Supplies settings to service tests in two ways: as ini text loaded into the test process itself,
 * or as a file on disk for a service started in its own folder. The database lines are built as
 * text that can be passed on as the section lines of that file.
 */
#include "support/service_config.h"

#include <gtest/gtest.h>

#include "platform/config/ini_file.h"
#include "support/process.h"
#include "utils/config/config.h"

namespace testsupport {

void ApplyConfig(const std::string& ini) {
  auto parsed = platform::config::IniFile::Parse(ini);
  ASSERT_FALSE(parsed.err) << parsed.err.text();
  // Capturing starts after the first assertion and ends before the second, so a failed assertion
  // cannot return with standard output still captured.
  testing::internal::CaptureStdout();
  auto err = utils::config::Init(parsed.value, "prod");
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.text();
}

std::string ServiceDatabaseLines(const ScratchDatabase& db) {
  const std::string url = MariaDbConnectionString(db.server(), db.name(), "loc=Local&parseTime=true");
  return "mysql_url = " + url + "\nmysql_url_rddp = " + url + "\nmysql_url_edb = " + url + "\n";
}

void WriteServiceConfig(const std::filesystem::path& dir, const std::string& framework_run_mode, int http_port,
                        const std::string& section_lines) {
  WriteFile(dir / "conf" / "app.conf",
            "RunMode = " + framework_run_mode + "\nhttpaddr = 127.0.0.1\nhttpport = " + std::to_string(http_port) +
                "\nrun_mode = test\n\n[test]\nalert_mail_to = operator@example.com\n" + section_lines);
}

}  // namespace testsupport
