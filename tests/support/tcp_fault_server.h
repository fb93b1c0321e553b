// A loopback TCP server whose every connection is handled by a given script, for peers that fail in
// ways a proper server will not: a reset, a trickle, a late greeting, a refusal.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Connections are handled one after another on the server's own thread.
class TcpFaultServer {
 public:
  using Script = std::function<void(int fd)>;  // the connection is closed when it returns
  explicit TcpFaultServer(Script script);
  ~TcpFaultServer();
  TcpFaultServer(const TcpFaultServer&) = delete;
  TcpFaultServer& operator=(const TcpFaultServer&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return "http://" + address(); }

  // Script parts. Each gives up after a few seconds, so that no script outlives a test.
  static void Send(int fd, const std::string& bytes);
  // Reads until `end` arrived (or the peer went); gives what was read.
  static std::string ReadUntil(int fd, const std::string& end);
  // Closes with a reset instead of an orderly end.
  static void Reset(int fd);
  // Sends `bytes` one at a time, `gap` apart, until the peer goes or `bytes` is used up.
  static void Trickle(int fd, const std::string& bytes, std::chrono::milliseconds gap);
  // An SMTP server without extensions that greets after `delay` and answers `reply` to MAIL FROM
  // ("250 ok" takes the mail).
  static Script Smtp(std::chrono::milliseconds delay, std::string mail_reply = "250 ok");

 private:
  void run();

  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testsupport
