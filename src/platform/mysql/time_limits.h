// The time limits a connection gets when its connection string sets none, so that no call to the
// database waits for ever: connecting (TCP and the server's handshake), and each read and write of a
// statement (long enough for the longest report query). The string's own timeout, readTimeout and
// writeTimeout win. Set once at start-up (tests shorten them); read by every new connection.
#pragma once

#include <chrono>

namespace platform::mysql {

struct TimeLimits {
  std::chrono::milliseconds connect{std::chrono::seconds(10)};
  std::chrono::milliseconds read{std::chrono::minutes(10)};
  std::chrono::milliseconds write{std::chrono::minutes(10)};
};

TimeLimits DefaultTimeLimits();
void SetDefaultTimeLimits(const TimeLimits& limits);

}  // namespace platform::mysql
