// Configuration files for tests that start the service binary in a scratch working directory.
#pragma once

#include <filesystem>
#include <string>

#include "support/mariadb_scratch.h"

namespace testsupport {

// Reads `ini` into the program-wide settings as start-up does, its " 模式" line kept off the test's
// output; a text or section refused is a test failure.
void ApplyConfig(const std::string& ini);

// The three connection-string lines of the run-mode section, every alias on the scratch database `db`.
std::string ServiceDatabaseLines(const ScratchDatabase& db);

// Writes <dir>/conf/app.conf: the framework settings given, run_mode "test" and a [test] section
// holding `section_lines` (one "key = value" per line).
void WriteServiceConfig(const std::filesystem::path& dir, const std::string& framework_run_mode, int http_port,
                        const std::string& section_lines = "");

}  // namespace testsupport
