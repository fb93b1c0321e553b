// A loopback TCP relay in front of a MariaDB server, for tests of a database that stops answering:
// while relaying it passes bytes both ways; once stalled it keeps every connection open and passes
// nothing more, as a hung server or a dead network path would. A relay made without a target
// accepts connections and never says a word.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class StallProxy {
 public:
  // `target_port` 0: nothing behind it.
  explicit StallProxy(unsigned target_port = 0);
  ~StallProxy();
  StallProxy(const StallProxy&) = delete;
  StallProxy& operator=(const StallProxy&) = delete;

  unsigned port() const { return port_; }
  void Stall() { stalled_ = true; }
  // Relays again; what a client sent meanwhile on a connection it has since closed is never passed on.
  void Resume() { stalled_ = false; }

 private:
  void acceptLoop();
  void relay(int client);

  unsigned target_port_;
  int listener_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stalled_{false};
  std::atomic<bool> stopping_{false};
  std::mutex mu_;  // guards threads_ and fds_
  std::vector<std::thread> threads_;
  std::vector<int> fds_;
  std::thread acceptor_;
};

}  // namespace testsupport
