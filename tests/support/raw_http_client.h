// A bare client socket on loopback, from a chosen source address, for what a client library would
// never send: floods of header lines, connections that idle or trickle a byte at a time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace testsupport {

class RawHttpClient {
 public:
  // Connects from `from` (any 127.x.y.z works on Linux loopback) to 127.0.0.1:`port`.
  RawHttpClient(const std::string& from, int port);
  ~RawHttpClient();
  RawHttpClient(RawHttpClient&& other) noexcept;
  RawHttpClient& operator=(RawHttpClient&&) = delete;
  RawHttpClient(const RawHttpClient&) = delete;
  RawHttpClient& operator=(const RawHttpClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Whether the peer was seen to close or reset the connection.
  bool closed() const { return closed_; }
  // Sends all of `bytes` within `limit`; false when the peer closed or reset the connection, or
  // stopped reading for that long.
  bool Send(std::string_view bytes, std::chrono::milliseconds limit = std::chrono::seconds(2));
  // Whether the peer has sent something or closed, without waiting.
  bool Readable() const;
  // Everything the peer sends until it closes the connection or `limit` passes.
  std::string ReadUntilClosed(std::chrono::milliseconds limit);
  // Whether the peer closes (or resets) the connection within `limit`; data it sends is skipped.
  bool ClosedWithin(std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
  bool closed_ = false;
};

}  // namespace testsupport
