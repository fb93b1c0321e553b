// One HTTP request and what came back, as the clients of this folder send and receive them.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform::httpclient {

// Limits of every exchange, so that a silent peer never holds a caller for ever. Running into
// either one is a transport error (before the head) or a read error (during the body).
struct TimeLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{120'000};
};

struct Request {
  std::string method = "GET";                       // "GET" or "POST"
  std::string url;                                  // http:// or https:// only
  std::string body;                                 // sent for POST
  std::vector<std::string> headers;                 // "Name: value" lines
  std::optional<TimeLimits> limits = std::nullopt;  // this exchange's own; none: the process-wide ones
};

struct Response {
  // True once a final status line and its headers were received; `err` is then a read error of
  // the body and `body` holds what was read. False means a transport error and no body.
  bool arrived = false;
  long status = 0;
  std::string body;
  // From just before sending to the arrival of the response's head.
  std::chrono::nanoseconds elapsed{0};
  Error err;
};

TimeLimits GetTimeLimits();
// Process-wide; meant for start-up and for tests that need a short wait on a silent peer.
void SetTimeLimits(TimeLimits limits);

// The largest body kept: a longer one ends the exchange with a read error, so that an outside
// service cannot make the process take memory without end. Process-wide, like the time limits.
inline constexpr std::size_t kDefaultBodyLimit = std::size_t{64} << 20;
void SetBodyLimit(std::size_t bytes);

}  // namespace platform::httpclient
