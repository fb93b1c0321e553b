// Configuration files for tests that start the service binary in a scratch working directory.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Writes <dir>/conf/app.conf: the framework settings given, run_mode "test" and a [test] section
// holding `section_lines` (one "key = value" per line).
void WriteServiceConfig(const std::filesystem::path& dir, const std::string& framework_run_mode, int http_port,
                        const std::string& section_lines = "");

}  // namespace testsupport
