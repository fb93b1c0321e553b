#include "platform/httpserver/http_server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <regex>

#include "platform/httpserver/static_folder.h"
#include "platform/read_file.h"

namespace platform::httpserver {
namespace fs = std::filesystem;

namespace {

std::string EscapeRegex(const std::string& s) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, special, R"(\$&)");
}

void ServeEntry(const fs::path& folder, const std::string& url_path, const httplib::Request& req,
                httplib::Response& res) {
  const std::string relative = req.path.substr(url_path.size());
  const auto target = ResolveInFolder(folder, relative);
  std::error_code ec;
  if (!target) {
    res.status = 404;
    return;
  }
  if (fs::is_directory(*target, ec)) {
    res.set_content(DirectoryListing(folder, *target, req.path), "text/html; charset=utf-8");
    return;
  }
  // Only regular files: a FIFO or device would block or never end.
  if (!fs::is_regular_file(*target, ec)) {
    res.status = 404;
    return;
  }
  auto body = ReadWholeFile(*target);
  if (!body) {
    res.status = 404;
    return;
  }
  res.set_content(std::move(*body), ContentTypeFor(*target));
}

}  // namespace

Server::Server() : server_(std::make_unique<httplib::Server>()) {
  // The library's default also sets SO_REUSEPORT, which lets a second process share a port that is
  // in use; SO_REUSEADDR alone still allows a quick restart over connections in TIME_WAIT.
  server_->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

Server::~Server() = default;

void Server::MountStaticFolder(const std::string& url_path, const fs::path& folder) {
  const std::string pattern = EscapeRegex(url_path) + "(/.*)?";
  server_->Get(pattern, [folder, url_path](const httplib::Request& req, httplib::Response& res) {
    ServeEntry(folder, url_path, req, res);
  });
}

Result<int> Server::Bind(const std::string& address, int port) {
  const std::string host = address.empty() ? "0.0.0.0" : address;
  where_ = host + ":" + std::to_string(port);
  errno = 0;
  int bound = port;
  bool ok;
  if (port == 0) {
    bound = server_->bind_to_any_port(host);
    ok = bound > 0;
  } else {
    ok = server_->bind_to_port(host, port);
  }
  if (!ok) {
    const int saved = errno;
    std::string text = "HTTP server cannot listen on " + where_;
    if (saved != 0) text += std::string(": ") + std::strerror(saved);
    return {0, Error(text)};
  }
  where_ = host + ":" + std::to_string(bound);
  return {bound, {}};
}

Error Server::Run() {
  if (!server_->listen_after_bind()) return Error("HTTP server on " + where_ + " stopped with an error");
  return {};
}

void Server::Stop() { server_->stop(); }

}  // namespace platform::httpserver
