// The service's HTTP server over the server library: bind, serve until stopped, and optionally a
// static folder under a URL path with directory listings. No route of the system's own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/error.h"

namespace httplib {
class Server;
}

namespace platform::httpserver {

// Thread-safe as the library is: Stop() may be called from any thread while Run() serves.
class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves the files under `folder` (relative to the working directory at request time) below
  // `url_path`, and lists a directory that is asked for. No request reaches a file outside the folder.
  void MountStaticFolder(const std::string& url_path, const std::filesystem::path& folder);

  // Binds `address` ("" = every address) and `port` (0 = a free port); gives the port bound.
  Result<int> Bind(const std::string& address, int port);
  // Serves on the bound socket until Stop().
  Error Run();
  void Stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string where_;
};

}  // namespace platform::httpserver
