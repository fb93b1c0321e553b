// An in-process HTTP or HTTPS server on an ephemeral loopback port that answers every request with
// one handler and records what it received (method, path, headers, body, the peer's port).
#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct SeenRequest {
  std::string method, path, query, body;
  httplib::Headers headers;
  int remote_port = 0;
  std::string header(const std::string& name) const;  // "" when absent
  bool has(const std::string& name) const { return headers.count(name) > 0; }
};

// Served on the library's worker threads: `mu_` guards `seen_`.
class TestHttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit TestHttpServer(Handler handler);  // plain HTTP
  TestHttpServer(Handler handler, const std::filesystem::path& cert, const std::filesystem::path& key);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Keeps connections open for further requests (for a second at most when idle, which is also
  // what a server stop then waits for). Off by default: every response closes its connection.
  void KeepAlive();

  std::string url() const;  // scheme://127.0.0.1:port, no trailing slash
  std::vector<SeenRequest> requests() const;

  // A handler that answers every request with this status, content type and body.
  static Handler Answer(int status, std::string content_type, std::string body);

 private:
  void start(Handler handler);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
  std::thread thread_;
};

}  // namespace testsupport
