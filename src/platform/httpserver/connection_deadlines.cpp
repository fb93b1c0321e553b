#include "platform/httpserver/connection_deadlines.h"

#include <sys/socket.h>

#include <algorithm>

namespace platform::httpserver {

void ConnectionDeadlines::Opened(const void* key, int fd) {
  open_[key] = Entry{.fd = fd, .deadline = Clock::now() + request_time_};
}

void ConnectionDeadlines::Closed(const void* key) { open_.erase(key); }

void ConnectionDeadlines::RequestArrived(const void* key) { restart(key, response_time_); }

void ConnectionDeadlines::RequestDone(const void* key) { restart(key, request_time_); }

void ConnectionDeadlines::restart(const void* key, std::chrono::milliseconds allowed) {
  auto it = open_.find(key);
  if (it != open_.end()) it->second.deadline = Clock::now() + allowed;
}

std::optional<std::chrono::milliseconds> ConnectionDeadlines::CutOverdue(Clock::time_point now) {
  std::optional<Clock::time_point> next;
  for (auto& [key, entry] : open_) {
    if (entry.cut) continue;
    if (entry.deadline <= now) {
      // Not close(): the descriptor stays the library's until it reports the connection closed.
      (void)shutdown(entry.fd, SHUT_RDWR);  // fails only for a socket already gone
      entry.cut = true;
      continue;
    }
    next = next ? std::min(*next, entry.deadline) : entry.deadline;
  }
  if (!next) return std::nullopt;
  // Rounded up, so that a wake-up never comes a moment before the deadline it is for.
  return std::chrono::ceil<std::chrono::milliseconds>(*next - now);
}

}  // namespace platform::httpserver
