/*
 * Runs a Python mail server as a child process and reads back what it recorded. The constructor
 * turns the options into a command line, starts the child with its standard output on a pipe and
 * takes the port from the first line printed there. The child's error output goes to a log file,
 * which is quoted when start-up fails. Later queries do not talk to the child: they parse its JSON
 * record file afresh on each call. The destructor ends the child and reaps it.
 */
#include "support/smtp_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "support/process.h"

namespace testsupport {
namespace {

std::vector<std::string> commandLine(const std::filesystem::path& record, const TestCa& ca,
                                     const SmtpServerOptions& o) {
  std::vector<std::string> argv{"/usr/bin/python3",
                                std::string(ORVANE_SOURCE_DIR) + "/tests/support/smtp_server.py",
                                "--mode",
                                o.mode,
                                "--cert",
                                ca.server_cert.string(),
                                "--key",
                                ca.server_key.string(),
                                "--auth",
                                o.auth,
                                "--user",
                                o.user,
                                "--password",
                                o.password,
                                "--record",
                                record.string()};
  if (o.refuse_ehlo) argv.push_back("--refuse-ehlo");
  if (o.stall) argv.push_back("--stall");
  if (!o.refuse.empty()) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // The reply may hold CR, LF or NUL, which an argument carries badly, so it travels as hex:
    // "\r\n" becomes "0d0a". The unsigned type keeps `c >> 4` within 0 to 15 for bytes above 0x7F.
    for (unsigned char c : o.refusal) {
      hex += kHex[c >> 4];
      hex += kHex[c & 0xF];
    }
    argv.insert(argv.end(), {"--refuse", o.refuse, "--refusal", hex});
  }
  return argv;
}

// The first line the server prints, its port; waits at most `limit_ms` for it.
std::string readLine(int fd, int limit_ms) {
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    // A timeout, an error or end of file ends the loop, and the caller gets whatever has arrived,
    // possibly an empty string.
    if (poll(&p, 1, limit_ms) <= 0) break;
    if (read(fd, &c, 1) != 1) break;
    line += c;
  }
  return line;
}

}  // namespace

SmtpTestServer::SmtpTestServer(const std::filesystem::path& dir, const TestCa& ca, const SmtpServerOptions& options)
    : record_(dir / "smtp-record.json") {
  std::filesystem::create_directories(dir);
  const auto argv = commandLine(record_, ca, options);
  const std::string log = (dir / "smtp-server.log").string();
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ChildStreams streams;
  streams.err_file = log;
  streams.out_fd = out[1];
  pid_ = SpawnChild(argv, ".", {}, streams);
  if (pid_ < 0) throw std::runtime_error("could not start the SMTP test server");
  // Our copy of the write end must go before reading: while it is open, a child that dies early
  // would give no end of file, and readLine would sit out its whole limit.
  close(out[1]);
  const std::string line = readLine(out[0], 30'000);
  close(out[0]);
  // Empty or non-numeric text gives 0, so a dead child and an unexpected first line both end in
  // the failure branch. The destructor does not run when a constructor throws, so the child is
  // killed and reaped here.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("SMTP test server did not start: " + ReadFile(log));
  }
}

SmtpTestServer::~SmtpTestServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

nlohmann::json SmtpTestServer::Record() const { return nlohmann::json::parse(ReadFile(record_)); }

std::string SmtpTestServer::PlainReceived() const {
  return DecodeBase64(Record()["plain_received"].get<std::string>());
}

std::string DecodeBase64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    const auto i = kAlphabet.find(c);
    // Padding and line breaks are skipped, not rejected. "TWE=" gives 'M' after two characters (12
    // bits, 4 left) and 'a' after the third; the last 2 bits are dropped.
    if (i == std::string::npos) continue;
    // Old bits fall off the top of the unsigned value, which is harmless as at most the low 12 are
    // still needed.
    value = value << 6 | static_cast<unsigned>(i);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace testsupport
