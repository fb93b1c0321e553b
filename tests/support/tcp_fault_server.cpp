/*
 * Accepts loopback connections on one thread and hands them to a script that plays a misbehaving
 * peer. The descriptor is closed once the script returns, and until then further clients wait in
 * the listen backlog. The static helpers are building blocks for such scripts, and Smtp combines
 * some of them into a small mail dialogue.
 */
#include "support/tcp_fault_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {
namespace {

constexpr int kGiveUpMs = 5000;

// Also true on a hang-up or error, which poll reports unasked, so callers must read or peek to
// tell data from the end.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

}  // namespace

TcpFaultServer::TcpFaultServer(Script script) : script_(std::move(script)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_fd_, 8) != 0) std::abort();
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  // The address was bound with port 0, so the kernel chose a free port, and getsockname has just
  // filled it in.
  port_ = ntohs(a.sin_port);
  // Started last, because run() uses the script and the listening socket at once.
  thread_ = std::thread([this] { run(); });
}

TcpFaultServer::~TcpFaultServer() {
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The shutdown makes a blocked accept fail, which ends run(). Closing waits for the join, or the
  // descriptor number could be reused while the thread still accepts on it.
  thread_.join();
  ::close(listen_fd_);
}

void TcpFaultServer::run() {
  for (int c; (c = ::accept(listen_fd_, nullptr, nullptr)) >= 0;) {
    script_(c);
    ::close(c);
  }
}

void TcpFaultServer::Send(int fd, const std::string& bytes) {
  (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string TcpFaultServer::ReadUntil(int fd, const std::string& end) {
  std::string in;
  char buf[4096];
  // The limit restarts with each piece received. Whole chunks are read, so the result may run past
  // `end`.
  while (in.find(end) == std::string::npos && readable(fd, kGiveUpMs)) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, n);
  }
  return in;
}

void TcpFaultServer::Reset(int fd) {
  // Lingering for zero seconds turns the later close, done by run(), into a reset.
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

void TcpFaultServer::Trickle(int fd, const std::string& bytes, std::chrono::milliseconds gap) {
  for (char c : bytes) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
    // A peer that closed makes the socket readable (end of file): stop then.
    if (readable(fd, static_cast<int>(gap.count()))) {
      char b;
      if (::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
    }
  }
}

TcpFaultServer::Script TcpFaultServer::Smtp(std::chrono::milliseconds delay, std::string mail_reply) {
  return [delay, mail_reply](int fd) {
    if (readable(fd, static_cast<int>(delay.count()))) {
      char b;
      if (::recv(fd, &b, 1, MSG_PEEK) <= 0) return;  // the client gave up before the greeting
    }
    Send(fd, "220 fault.example.com ESMTP\r\n");
    for (;;) {
      const std::string line = ReadUntil(fd, "\r\n");
      // Nothing arrived before the limit or the peer's end, so the dialogue is over.
      if (line.empty()) return;
      if (line.starts_with("MAIL")) {
        Send(fd, mail_reply + "\r\n");
      } else if (line.starts_with("DATA")) {
        Send(fd, "354 go on\r\n");
        ReadUntil(fd, "\r\n.\r\n");
        Send(fd, "250 queued\r\n");
      } else if (line.starts_with("QUIT")) {
        Send(fd, "221 bye\r\n");
        return;
      } else {
        Send(fd, "250 ok\r\n");
      }
    }
  };
}

}  // namespace testsupport
