#include "platform/httpserver/http_server.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/files/owned_fd.h"
#include "platform/httpserver/connection_deadlines.h"
#include "platform/httpserver/listen_socket.h"
#include "platform/httpserver/static_folder.h"
#include "platform/text/media_types.h"

namespace platform::httpserver {
namespace fs = std::filesystem;

namespace {

using ResponsePtr = std::unique_ptr<MHD_Response, decltype(&MHD_destroy_response)>;

struct DaemonStop {
  void operator()(MHD_Daemon* d) const { MHD_stop_daemon(d); }
};
using DaemonPtr = std::unique_ptr<MHD_Daemon, DaemonStop>;

struct Mount {
  std::string url_path;
  fs::path folder;
};

ResponsePtr bufferResponse(const std::string& body) {
  // MUST_COPY: the body is ours and goes when this returns.
  return ResponsePtr(
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY),
      &MHD_destroy_response);
}

MHD_Result queue(MHD_Connection* c, unsigned status, ResponsePtr response, const std::string& content_type) {
  if (!response) return MHD_NO;  // out of memory: the library closes the connection
  if (!content_type.empty()) {
    // Fails only without memory, and the answer is still worth sending.
    (void)MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, content_type.c_str());
  }
  return MHD_queue_response(c, status, response.get());
}

MHD_Result notFound(MHD_Connection* c) { return queue(c, MHD_HTTP_NOT_FOUND, bufferResponse(""), ""); }

// Streamed from the descriptor, so a large file costs no more memory than a small one.
MHD_Result serveFile(MHD_Connection* c, const fs::path& file) {
  // O_NONBLOCK: a FIFO put in the folder must not hold the server; O_NOFOLLOW: the name was
  // resolved a moment ago, and a symlink swapped in since then is refused.
  OwnedFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return notFound(c);
  ResponsePtr response(MHD_create_response_from_fd(static_cast<uint64_t>(st.st_size), fd.get()), &MHD_destroy_response);
  if (!response) return notFound(c);
  (void)fd.release();  // the response closes it now
  return queue(c, MHD_HTTP_OK, std::move(response),
               std::string(MediaTypeOf(file.filename().string(), MediaUse::kServedFile)));
}

MHD_Result serveStatic(MHD_Connection* c, const Mount& mount, std::string_view path, std::string_view relative) {
  const auto target = ResolveInFolder(mount.folder, relative);
  if (!target) return notFound(c);
  std::error_code ec;
  if (fs::is_directory(*target, ec)) {
    return queue(c, MHD_HTTP_OK, bufferResponse(DirectoryListing(mount.folder, *target, path)),
                 "text/html; charset=utf-8");
  }
  return serveFile(c, *target);
}

// The library's own decoding, except that a path holding an encoded NUL ("%00") becomes "", which
// no route or folder answers: as a C string it would otherwise end early and name something else.
size_t unescape(void*, MHD_Connection*, char* text) {
  const size_t n = MHD_http_unescape(text);
  if (std::strlen(text) != n) {
    text[0] = '\0';
    return 0;
  }
  return n;
}

// Seconds of silence after which the library closes a connection by itself: a second backstop
// beside our deadlines, which also count a client that trickles.
unsigned silenceSeconds(std::chrono::milliseconds request_time) {
  return static_cast<unsigned>(std::max<int64_t>(1, std::chrono::ceil<std::chrono::seconds>(request_time).count()));
}

int pollMilliseconds(MHD_Daemon* d, std::optional<std::chrono::milliseconds> next_cut) {
  int64_t wait = -1;
  MHD_UNSIGNED_LONG_LONG library = 0;
  if (MHD_get_timeout(d, &library) == MHD_YES) {
    wait = static_cast<int64_t>(std::min<MHD_UNSIGNED_LONG_LONG>(library, INT_MAX));
  }
  if (next_cut) wait = wait < 0 ? next_cut->count() : std::min<int64_t>(wait, next_cut->count());
  return static_cast<int>(std::min<int64_t>(wait, INT_MAX));
}

}  // namespace

// Everything but `stopping` and `wake` is used by one thread at a time: set-up before Run, then the
// serving thread alone (the library calls back on it).
struct Server::Impl {
  explicit Impl(Limits l)
      : limits(l), deadlines(l.request_time, l.response_time), wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  Result<DaemonPtr> start();
  Error serve(MHD_Daemon* d);
  MHD_Result answer(MHD_Connection* c, std::string_view method, std::string_view path);

  static MHD_Result onAccept(void* cls, const sockaddr* addr, socklen_t addrlen);
  static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                              const char* upload_data, size_t* upload_data_size, void** request_context);
  static void onConnection(void* cls, MHD_Connection* c, void** socket_context, MHD_ConnectionNotificationCode code);
  static void onCompleted(void* cls, MHD_Connection* c, void** request_context, MHD_RequestTerminationCode code);

  const Limits limits;
  std::vector<Mount> mounts;
  std::map<std::string, RouteHandler, std::less<>> routes;
  ListenSocket listening;
  ConnectionDeadlines deadlines;
  OwnedFd wake;
  std::atomic<bool> stopping{false};
};

// Past the count a connection is closed at once. The library's own count would instead stop
// accepting, and leave newcomers waiting in the kernel's queue for as long as the slots are held.
MHD_Result Server::Impl::onAccept(void* cls, const sockaddr*, socklen_t) {
  auto* self = static_cast<Impl*>(cls);
  return self->deadlines.open() < self->limits.connections ? MHD_YES : MHD_NO;
}

MHD_Result Server::Impl::onRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                                   const char*, size_t*, void**) {
  auto* self = static_cast<Impl*>(cls);
  self->deadlines.RequestArrived(c);
  // Nothing may escape into the library: an exception here would end the whole process.
  try {
    return self->answer(c, method, url);
  } catch (...) {
    return MHD_NO;  // the library drops the connection
  }
}

void Server::Impl::onConnection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
  auto* self = static_cast<Impl*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    self->deadlines.Closed(c);
    return;
  }
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info != nullptr) self->deadlines.Opened(c, info->connect_fd);
}

void Server::Impl::onCompleted(void* cls, MHD_Connection* c, void**, MHD_RequestTerminationCode) {
  static_cast<Impl*>(cls)->deadlines.RequestDone(c);
}

MHD_Result Server::Impl::answer(MHD_Connection* c, std::string_view method, std::string_view path) {
  if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) return notFound(c);
  if (auto route = routes.find(path); route != routes.end()) {
    RouteAnswer answer;
    try {
      answer = route->second();
    } catch (...) {
      answer = RouteAnswer{.status = MHD_HTTP_INTERNAL_SERVER_ERROR, .content_type = "", .body = ""};
    }
    return queue(c, static_cast<unsigned>(answer.status), bufferResponse(answer.body), answer.content_type);
  }
  for (const auto& mount : mounts) {
    if (auto relative = BelowMount(mount.url_path, path)) return serveStatic(c, mount, path, *relative);
  }
  return notFound(c);
}

Result<DaemonPtr> Server::Impl::start() {
  // Polled from Run's thread (no thread of the library's own); epoll, so the number of connections
  // costs nothing while they wait.
  MHD_Daemon* d =
      MHD_start_daemon(MHD_USE_EPOLL, 0, &onAccept, this, &onRequest, this, MHD_OPTION_LISTEN_SOCKET,
                       static_cast<MHD_socket>(listening.fd.get()), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                       static_cast<size_t>(limits.connection_memory), MHD_OPTION_CONNECTION_LIMIT,
                       static_cast<unsigned>(limits.connections + 1),  // onAccept counts
                       MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(limits.connections_per_address),
                       MHD_OPTION_CONNECTION_TIMEOUT, silenceSeconds(limits.request_time), MHD_OPTION_NOTIFY_CONNECTION,
                       &onConnection, this, MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, this,
                       MHD_OPTION_UNESCAPE_CALLBACK, &unescape, nullptr, MHD_OPTION_END);
  if (d == nullptr) return {{}, Error("HTTP server on " + listening.where + " cannot start")};
  (void)listening.fd.release();  // the library closes the listening socket when it stops
  return {DaemonPtr(d), {}};
}

Error Server::Impl::serve(MHD_Daemon* d) {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_EPOLL_FD);
  if (info == nullptr) return Error("HTTP server on " + listening.where + " has no event descriptor");
  std::optional<std::chrono::milliseconds> next_cut;
  while (!stopping) {
    pollfd fds[] = {{info->epoll_fd, POLLIN, 0}, {wake.get(), POLLIN, 0}};
    (void)poll(fds, 2, pollMilliseconds(d, next_cut));  // an interrupted wait is just an early round
    if (MHD_run(d) != MHD_YES) return Error("HTTP server on " + listening.where + " stopped with an error");
    next_cut = deadlines.CutOverdue();
  }
  return {};
}

Server::Server(Limits limits) : impl_(std::make_unique<Impl>(limits)) {}

Server::~Server() = default;

void Server::MountStaticFolder(const std::string& url_path, const fs::path& folder) {
  impl_->mounts.push_back(Mount{url_path, folder});
}

void Server::HandleGet(const std::string& path, RouteHandler handler) { impl_->routes[path] = std::move(handler); }

Result<int> Server::Bind(const std::string& address, int port) {
  auto bound = Listen(address, port);
  if (bound.err) return {0, bound.err};
  impl_->listening = std::move(bound.value);
  return {impl_->listening.port, {}};
}

Error Server::Run() {
  if (!impl_->listening.fd) return Error("HTTP server: Run before Bind");
  if (impl_->stopping) return {};
  auto daemon = impl_->start();
  if (daemon.err) return daemon.err;
  return impl_->serve(daemon.value.get());
}

void Server::Stop() {
  impl_->stopping = true;
  const uint64_t one = 1;
  // An eventfd write fails only when its counter would overflow, and then a wake-up is pending anyway.
  (void)!write(impl_->wake.get(), &one, sizeof one);
}

}  // namespace platform::httpserver
