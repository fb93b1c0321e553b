/*
 * Writes the configuration file that a service started in a scratch folder reads.
 */
#include "support/sched_service_config.h"

#include "support/process.h"

namespace testsupport {

void WriteServiceConfig(const std::filesystem::path& dir, const std::string& framework_run_mode, int http_port,
                        const std::string& section_lines) {
  // `section_lines` goes last so that its keys fall under [test]. WriteFile creates the conf
  // folder if needed and replaces an earlier file.
  WriteFile(dir / "conf" / "app.conf", "RunMode = " + framework_run_mode +
                                           "\nhttpaddr = 127.0.0.1\nhttpport = " + std::to_string(http_port) +
                                           "\nrun_mode = test\n\n[test]\nalert_mail_to = operator@example.com\n" +
                                           section_lines);
}

}  // namespace testsupport
