/*
 * Opens a TCP connection from a chosen loopback address and moves raw bytes over it within time
 * limits. The socket connects in blocking mode and is made nonblocking afterwards, so that sending
 * and reading wait in poll, against a deadline fixed on entry. Once either sees the connection
 * end, closed_ stays set and later sends fail at once. An fd_ of -1 means that the connection
 * failed or the object was moved from.
 */
#include "support/raw_http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without limit. Part
// milliseconds are dropped: 1500 microseconds left gives 1.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

sockaddr_in Loopback(const std::string& address, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

}  // namespace

RawHttpClient::RawHttpClient(const std::string& from, int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // Binding before connecting fixes the address the server sees as its peer; port 0 leaves the
  // source port to the kernel.
  const sockaddr_in source = Loopback(from, 0);
  const sockaddr_in target = Loopback("127.0.0.1", port);
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
      connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

RawHttpClient::~RawHttpClient() {
  if (fd_ >= 0) close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
RawHttpClient::RawHttpClient(RawHttpClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), closed_(other.closed_) {}

bool RawHttpClient::Send(std::string_view bytes, std::chrono::milliseconds limit) {
  if (fd_ < 0 || closed_) return false;
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL a closed peer shows up as an error instead of a SIGPIPE that would end the
    // test program. A partial send is cut from the front of `bytes` and the rest is tried again.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      // Running out of time leaves closed_ unset, so a caller can tell a peer that stopped reading
      // from one that went away.
      if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) return false;
      if (p.revents & (POLLERR | POLLHUP)) return closed_ = true, false;
      continue;
    }
    closed_ = true;
    return false;
  }
  return true;
}

bool RawHttpClient::Readable() const {
  if (fd_ < 0) return true;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

std::string RawHttpClient::ReadUntilClosed(std::chrono::milliseconds limit) {
  std::string got;
  if (fd_ < 0) return got;
  const auto deadline = Clock::now() + limit;
  char buf[16384];
  while (!closed_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) break;
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      got.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // An orderly end and a reset both count as closed; an interrupted or empty read just goes
      // round again.
      closed_ = true;
    }
  }
  return got;
}

// A client that never connected counts as closed.
bool RawHttpClient::ClosedWithin(std::chrono::milliseconds limit) {
  (void)ReadUntilClosed(limit);  // only whether it closed matters here
  return closed_ || fd_ < 0;
}

}  // namespace testsupport
