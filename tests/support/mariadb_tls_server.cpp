/*
 * Brings up a MariaDB server in a temporary folder and waits until its log says it takes
 * connections. The constructor does this in a fixed order: certificates, data folder, port, server
 * process, wait. A failed certificate step, a failed install or a server that does not come up
 * leaves its reason in error_, which is what ok() tests, so callers check ok() before they use the
 * port.
 */
#include "support/mariadb_tls_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

// Binds to port 0 so that the kernel picks a free port, then closes the socket so that the server
// can bind that port itself. Returns 0 when no port could be had.
unsigned freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  unsigned port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

}  // namespace

TlsMariaDb::TlsMariaDb() {
  const auto& dir = dir_.path();
  try {
    ca_ = MakeTestCa(dir / "ca", {"localhost", "127.0.0.1"});
  } catch (const std::exception& e) {
    error_ = e.what();
    return;
  }
  for (const char* sub : {"data", "tmp"}) std::filesystem::create_directories(dir / sub);
  std::vector<std::string> as_root;
  // MariaDB refuses to run as root unless told so by name, as happens when tests run in a
  // container.
  if (getuid() == 0) as_root.push_back("--user=root");
  // --no-defaults has to be the first option; it keeps the machine's own option files out of the
  // test.
  std::vector<std::string> install = {"/usr/bin/mariadb-install-db", "--no-defaults",
                                      "--datadir=" + (dir / "data").string(), "--skip-test-db"};
  install.insert(install.end(), as_root.begin(), as_root.end());
  // A temporary folder of its own, as servers set up side by side would otherwise meet in /tmp.
  const auto installed = RunProcess(install, dir, {"TMPDIR=" + (dir / "tmp").string()});
  if (installed.exit_status != 0) {
    error_ = "mariadb-install-db failed: " + installed.out + installed.err;
    return;
  }
  port_ = freePort();
  const std::filesystem::path log = dir / "mariadbd.err";
  std::vector<std::string> argv = {"/usr/sbin/mariadbd",
                                   "--no-defaults",
                                   "--datadir=" + (dir / "data").string(),
                                   "--tmpdir=" + (dir / "tmp").string(),
                                   "--socket=" + (dir / "sock").string(),
                                   "--port=" + std::to_string(port_),
                                   "--bind-address=127.0.0.1",
                                   "--skip-grant-tables",
                                   "--skip-log-bin",
                                   "--innodb-buffer-pool-size=16M",
                                   "--ssl-ca=" + ca_.ca_cert.string(),
                                   "--ssl-cert=" + ca_.server_cert.string(),
                                   "--ssl-key=" + ca_.server_key.string(),
                                   "--log-error=" + log.string()};
  argv.insert(argv.end(), as_root.begin(), as_root.end());
  server_ = std::make_unique<ChildProcess>(argv, dir);
  for (int i = 0; i < 600; ++i) {
    // The log is read afresh on each turn, and reads as empty until the server creates it. 600
    // turns of 50 ms give the server about 30 seconds.
    if (ReadFile(log).find("ready for connections") != std::string::npos) return;
    // A server that has exited will never be ready, so the wait ends early and its log becomes the
    // error text.
    if (!server_->Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error_ = "mariadbd did not start: " + ReadFile(log);
}

// Members go in reverse order of declaration, so server_ goes before dir_ and the data folder
// outlives the process that uses it.
TlsMariaDb::~TlsMariaDb() = default;  // the child is killed with its owner

}  // namespace testsupport
