// The service's HTTP server over libmicrohttpd: bind, serve on the calling thread until stopped, a
// static folder under a URL path with directory listings, and GET routes registered by the caller.
// It runs in the process that runs every scheduled job, so whatever a client sends costs bounded
// memory, a bounded share of the connections and a bounded time (Limits).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"

namespace platform::httpserver {

// What a connection may take. A request whose line and headers do not fit the memory is answered
// 431 and closed; connections beyond the counts are dropped; a connection that has not delivered
// a whole request head in `request_time` (counted from its accept or the end of its previous
// answer: an idle keep-alive counts too), or whose answer is not taken within `response_time`, is
// cut.
struct Limits {
  size_t connection_memory = 32 * 1024;
  unsigned connections = 64;
  unsigned connections_per_address = 16;
  std::chrono::milliseconds request_time = std::chrono::seconds(10);
  std::chrono::milliseconds response_time = std::chrono::seconds(60);
};

// What a route answers.
struct RouteAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};
using RouteHandler = std::function<RouteAnswer()>;

// Everything is set up (mounts, routes, Bind) before Run; then Stop() may be called from any thread,
// any number of times, also before Run. Handlers run on the thread that calls Run, one at a time.
class Server {
 public:
  explicit Server(Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves the files under `folder` (relative to the working directory at request time) below
  // `url_path`, and lists a directory that is asked for. No request reaches a file outside the folder.
  void MountStaticFolder(const std::string& url_path, const std::filesystem::path& folder);
  // Answers GET (and HEAD) of exactly `path` with what `handler` gives.
  void HandleGet(const std::string& path, RouteHandler handler);

  // Binds `address` ("" = every IPv4 address) and `port` (0 = a free port); gives the port bound.
  Result<int> Bind(const std::string& address, int port);
  // Serves on the bound socket until Stop().
  Error Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::httpserver
