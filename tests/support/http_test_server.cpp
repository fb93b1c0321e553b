#include "support/http_test_server.h"

#include <stdexcept>

namespace testsupport {

std::string SeenRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

TestHttpServer::TestHttpServer(Handler handler) : server_(std::make_unique<httplib::Server>()) {
  start(std::move(handler));
}

TestHttpServer::TestHttpServer(Handler handler, const std::filesystem::path& cert, const std::filesystem::path& key)
    : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())), tls_(true) {
  if (!server_->is_valid()) throw std::runtime_error("test server: bad certificate or key");
  start(std::move(handler));
}

void TestHttpServer::start(Handler handler) {
  auto record = [this, handler](const httplib::Request& req, httplib::Response& res) {
    SeenRequest seen{req.method, req.path, "", req.body, req.headers, req.remote_port};
    for (const auto& [k, v] : req.params) seen.query += (seen.query.empty() ? "" : "&") + k + "=" + v;
    {
      std::lock_guard lock(mu_);
      seen_.push_back(std::move(seen));
    }
    handler(req, res);
  };
  server_->set_keep_alive_max_count(1);
  // Head and body go out in separate writes: without this each answer on a kept connection waits
  // for the client's delayed acknowledgement (40 ms), which a run of many pages multiplies.
  server_->set_tcp_nodelay(true);
  server_->Get(".*", record);
  server_->Post(".*", record);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket listens from bind on; requests made before the loop runs simply queue.
  while (!server_->is_running()) std::this_thread::yield();
}

TestHttpServer::~TestHttpServer() {
  server_->stop();
  thread_.join();
}

void TestHttpServer::KeepAlive() {
  server_->set_keep_alive_max_count(100);
  server_->set_keep_alive_timeout(1);
}

std::string TestHttpServer::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<SeenRequest> TestHttpServer::requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

TestHttpServer::Handler TestHttpServer::Answer(int status, std::string content_type, std::string body) {
  return [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, content_type);
  };
}

}  // namespace testsupport
