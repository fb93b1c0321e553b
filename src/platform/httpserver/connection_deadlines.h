// The time each open connection of the server may still take. The server library cuts a connection
// only after a stretch of silence, so a client trickling a byte now and then would keep its slot for
// ever; this table gives every request a deadline of its own and cuts the connections that miss it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <unordered_map>

namespace platform::httpserver {

// Used only from the thread that runs the server (every call comes from a library callback or from
// the serving loop), so it needs no lock.
class ConnectionDeadlines {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionDeadlines(std::chrono::milliseconds request_time, std::chrono::milliseconds response_time)
      : request_time_(request_time), response_time_(response_time) {}

  // A connection was accepted (`fd` is its socket; `key` names it until Closed).
  void Opened(const void* key, int fd);
  void Closed(const void* key);
  size_t open() const { return open_.size(); }
  // Its request head arrived: from now on it has the time to take its answer.
  void RequestArrived(const void* key);
  // Its answer was sent (or given up): the next request's time starts.
  void RequestDone(const void* key);

  // Shuts down the sockets of the connections past their deadline (the library then sees the end
  // of the connection and closes it as it would any other); gives the time until the next deadline.
  std::optional<std::chrono::milliseconds> CutOverdue(Clock::time_point now = Clock::now());

 private:
  struct Entry {
    int fd = -1;
    Clock::time_point deadline;
    bool cut = false;
  };

  void restart(const void* key, std::chrono::milliseconds allowed);

  const std::chrono::milliseconds request_time_;
  const std::chrono::milliseconds response_time_;
  std::unordered_map<const void*, Entry> open_;
};

}  // namespace platform::httpserver
