// A real SMTP server for the mail tests: tests/support/smtp_server.py (aiosmtpd) run by
// /usr/bin/python3 on an ephemeral loopback port, recording what it receives to a JSON file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/test_ca.h"

namespace testsupport {

struct SmtpServerOptions {
  std::string mode = "starttls";              // "starttls" (offered), "plain" (no STARTTLS) or "tls" (implicit)
  std::string auth = "PLAIN,LOGIN,CRAM-MD5";  // mechanisms offered; "" offers no AUTH
  std::string user = "sender@example.com";
  std::string password = "qwertyuiopasdfgh";
  bool refuse_ehlo = false;
  bool stall = false;  // accept connections but never greet
  // "mail", "rcpt" or "data" (the end of the message): that stage is answered with `refusal`, the
  // reply's bytes as they go out (any bytes; CRLF between the lines of a multi-line reply).
  std::string refuse;
  std::string refusal;
};

class SmtpTestServer {
 public:
  // Starts the server with its files under `dir`; `ca` gives the certificate for the TLS modes.
  SmtpTestServer(const std::filesystem::path& dir, const TestCa& ca, const SmtpServerOptions& options);
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  int port() const { return port_; }
  std::string address(const std::string& host = "localhost") const { return host + ":" + std::to_string(port_); }

  // What the server has recorded so far: connections, greetings, auth, plain_received (base64 of
  // every byte that arrived before TLS), messages (envelope, raw base64, parsed).
  nlohmann::json Record() const;
  // The bytes received before TLS, decoded.
  std::string PlainReceived() const;

 private:
  std::filesystem::path record_;
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string DecodeBase64(const std::string& text);

}  // namespace testsupport
