/*
 * Connects a transfer's socket under a separate time limit before libcurl uses it. The two
 * callbacks installed on the handle depend on each other: one opens and connects the socket, the
 * other tells libcurl not to connect it again.
 */
#include "platform/curl/tcp_connect_limit.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/owned_fd.h"

namespace platform::curl {
namespace {

// Connects a non-blocking socket within the limit; CURL_SOCKET_BAD when it fails or takes longer.
curl_socket_t openConnected(void* userp, curlsocktype, curl_sockaddr* address) {
  const auto* limit = static_cast<const ConnectLimit*>(userp);
  OwnedFd fd(::socket(address->family, address->socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->protocol));
  if (!fd) return CURL_SOCKET_BAD;
  if (::connect(fd.get(), &address->addr, address->addrlen) != 0) {
    if (errno != EINPROGRESS) return CURL_SOCKET_BAD;
    pollfd p{fd.get(), POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, static_cast<int>(limit->limit.count()));
    } while (ready < 0 && errno == EINTR);
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connection also ends the wait, so SO_ERROR decides: 0 means connected. A `ready` of
    // 0 means the limit passed.
    if (ready <= 0 || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      return CURL_SOCKET_BAD;
    }
  }
  // Gives the descriptor up to libcurl; on the failure returns above, `fd` keeps it.
  return fd.release();
}

int alreadyConnected(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

}  // namespace

void LimitTcpConnect(CURL* h, ConnectLimit& limit) {
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, openConnected);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &limit);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, alreadyConnected);
}

}  // namespace platform::curl
