/*
 * Turns an address and port into a bound, listening TCP socket. The host is resolved to a list of
 * candidates, which are tried in the resolver's order until one both binds and listens; when none
 * does, the caller gets the reason of the last one tried. The port is read back from the socket
 * afterwards, since port 0 leaves the choice to the kernel.
 */
#include "platform/httpserver/listen_socket.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::httpserver {
namespace {

constexpr int kBacklog = 128;

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// In host byte order; 0 when the socket cannot be asked. The storage fits either family, and
// ss_family tells which layout was filled in.
int boundPort(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// A socket bound to `a` and listening, or the errno of the step that failed.
Result<OwnedFd> listenOn(const addrinfo& a) {
  OwnedFd fd(socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC, a.ai_protocol));
  if (!fd) return {{}, Error(std::strerror(errno))};
  int yes = 1;
  // A quick restart over connections still in TIME_WAIT.
  (void)setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // failing only slows a restart
  if (bind(fd.get(), a.ai_addr, a.ai_addrlen) != 0 || listen(fd.get(), kBacklog) != 0) {
    return {{}, Error(std::strerror(errno))};
  }
  return {std::move(fd), {}};
}

}  // namespace

Result<ListenSocket> Listen(const std::string& address, int port) {
  const std::string host = address.empty() ? "0.0.0.0" : address;
  const std::string where = host + ":" + std::to_string(port);
  const auto failed = [&](const std::string& reason) {
    return Result<ListenSocket>{{}, Error("HTTP server cannot listen on " + where + ": " + reason)};
  };
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    return failed(gai_strerror(rc));
  }
  AddressList list(found, &freeaddrinfo);
  // Stands only when the list is empty; each failed candidate replaces it.
  Error last("no address");
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    auto fd = listenOn(*a);
    if (fd.err) {
      last = fd.err;
      continue;
    }
    ListenSocket s;
    // Read before the descriptor is moved out below. After a request for port 0, s.where names the
    // real port, while `where` above still ends in ":0".
    s.port = boundPort(fd.value.get());
    s.where = host + ":" + std::to_string(s.port);
    s.fd = std::move(fd.value);
    return {std::move(s), {}};
  }
  return failed(last.text());
}

}  // namespace platform::httpserver
