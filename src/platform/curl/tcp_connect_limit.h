// A time limit for the TCP connection alone. The library's own connect limit also covers what a
// protocol does before its transfer (an SMTP greeting, EHLO, STARTTLS, the login); with this one the
// socket is connected here, within the limit, and handed over as already connected.
#pragma once

#include <curl/curl.h>

#include <chrono>

namespace platform::curl {

struct ConnectLimit {
  std::chrono::milliseconds limit;
};

// `limit` must outlive the transfer of `h`.
void LimitTcpConnect(CURL* h, ConnectLimit& limit);

}  // namespace platform::curl
