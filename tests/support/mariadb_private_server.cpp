/*
 * Runs scripts/local-db.sh to start and stop a server in the object's own temporary folder, and
 * learns its host, port and login from the export lines the script prints. Start replaces server_
 * as a whole, and ok() reflects the error text it leaves there.
 */
#include "support/mariadb_private_server.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace testsupport {
namespace {

const std::string kScript = std::string(ORVANE_SOURCE_DIR) + "/scripts/local-db.sh";

// For "export ORVANE_TEST_MYSQL_PORT=3307" the equals sign is at index 29, so the key is the 22
// characters from index 7 and the value is "3307". Lines of another form are skipped, and values
// are taken literally, without removing shell quotes.
void readExports(const std::string& out, MariaDbServer& s) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    if (line.rfind("export ", 0) != 0 || eq == std::string::npos) continue;
    std::string key = line.substr(7, eq - 7), value = line.substr(eq + 1);
    if (key == "ORVANE_TEST_MYSQL_HOST") s.host = value;
    if (key == "ORVANE_TEST_MYSQL_PORT") s.port = static_cast<unsigned>(std::stoul(value));
    if (key == "ORVANE_TEST_MYSQL_USER") s.user = value;
    if (key == "ORVANE_TEST_MYSQL_PASSWORD") s.password = value;
    if (key == "ORVANE_TEST_MYSQL_SOCKET") s.socket = value;
  }
}

}  // namespace

PrivateMariaDb::PrivateMariaDb() { Start(); }

PrivateMariaDb::~PrivateMariaDb() { Stop(); }

bool PrivateMariaDb::Start() {
  // A temporary folder of its own: servers set up at the same moment by tests running in parallel
  // would otherwise meet in /tmp over the same temporary table names.
  const std::filesystem::path tmp = dir_.path() / "tmp-install";
  std::filesystem::create_directories(tmp);
  auto r = RunProcess({"/bin/bash", kScript, "start", dir_.path().string()}, ".",
                      {"TMPDIR=" + tmp.string(), "ORVANE_DB_OWNER_PID=" + std::to_string(getpid())});
  // Clears the error of an earlier failed start, and sets the port to 0 so that a missing port
  // line is noticed below.
  server_ = MariaDbServer{};
  if (r.exit_status != 0) {
    server_.error = "local-db.sh start failed: " + r.err;
    return false;
  }
  readExports(r.out, server_);
  if (server_.port == 0) server_.error = "local-db.sh start printed no port: " + r.out;
  return ok();
}

bool PrivateMariaDb::Stop() {
  return RunProcess({"/bin/bash", kScript, "stop", dir_.path().string()}).exit_status == 0;
}

}  // namespace testsupport
