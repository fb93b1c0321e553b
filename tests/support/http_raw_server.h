// A loopback TCP server for HTTP cases that a proper server library will not produce: it records
// each request's exact bytes and answers with the bytes given, or not at all.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Used from its own accept thread and the test thread: `mu_` guards `requests_` and `held_`.
class RawHttpServer {
 public:
  // What to send back for one request (given head and body as received), after which the
  // connection closes; `silent` instead keeps it open without a word until the server goes away.
  struct Answer {
    std::string bytes;
    bool silent = false;
  };
  using Handler = std::function<Answer(const std::string& request)>;

  explicit RawHttpServer(Handler handler);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requests() const;

  // Handlers for the usual cases.
  static Handler Reply(std::string bytes);  // the same bytes to every request, then close
  static Handler NeverAnswer();

 private:
  void run();
  void serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::vector<int> held_;  // silent connections, closed at the end
  std::thread thread_;
};

}  // namespace testsupport
