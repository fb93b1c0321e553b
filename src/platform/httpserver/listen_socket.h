// The server's listening socket, bound by us rather than by the server library, so that the error
// names the address and the reason, port 0 gives a free port, and only SO_REUSEADDR is set (never
// SO_REUSEPORT, which would let a second process share a port that is in use).
#pragma once

#include <string>

#include "platform/error.h"
#include "platform/files/owned_fd.h"

namespace platform::httpserver {

struct ListenSocket {
  OwnedFd fd;
  int port = 0;       // the port bound
  std::string where;  // "host:port", for messages
};

// `address` is a numeric IPv4 or IPv6 address or a host name; "" is every IPv4 address. The error
// text is "HTTP server cannot listen on <host>:<port>: <reason>".
Result<ListenSocket> Listen(const std::string& address, int port);

}  // namespace platform::httpserver
