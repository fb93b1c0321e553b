/*
 * Serves loopback connections one after another on a single thread: run accepts, readRequest
 * collects the bytes, and serve passes them to the handler and sends back its answer unchanged. A
 * handler that blocks therefore also holds up the connections behind it. Silent answers leave
 * their descriptor in held_ until the destructor closes it.
 */
#include "support/http_raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

namespace {

// Reads one request: the head up to the blank line and as many body bytes as Content-Length says.
std::string readRequest(int fd) {
  std::string data;
  char buf[4096];
  // npos means that the end of the head has not arrived yet, so the total size is still unknown.
  std::size_t want = std::string::npos;
  while (want == std::string::npos || data.size() < want) {
    pollfd p{fd, POLLIN, 0};
    // Five seconds without new bytes end the read, and the caller gets what has come so far.
    if (poll(&p, 1, 5000) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (want == std::string::npos) {
      auto head_end = data.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      std::size_t length = 0;
      // Only these two spellings count, and only inside the head. Without either, the length stays
      // 0 and the request ends at the blank line.
      for (std::string_view key : {"Content-Length: ", "content-length: "}) {
        auto at = data.find(key);
        if (at != std::string::npos && at < head_end)
          length = std::strtoul(data.c_str() + at + key.size(), nullptr, 10);
      }
      // The 4 covers the blank line's "\r\n\r\n": a head ending at 50 with a length of 10 makes 64
      // bytes.
      want = head_end + 4 + length;
    }
  }
  return data;
}

}  // namespace

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 16) != 0)
    throw std::runtime_error("raw server: cannot listen");
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { run(); });
}

RawHttpServer::~RawHttpServer() {
  stop_ = true;
  // The thread has to end before the listening socket is closed, since run still polls and accepts
  // on it.
  thread_.join();
  close(listen_fd_);
  std::lock_guard lock(mu_);
  for (int fd : held_) close(fd);
}

std::vector<std::string> RawHttpServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void RawHttpServer::run() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 20 ms timeout bounds how long an idle server takes to notice stop_.
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd >= 0) serve(fd);
  }
}

void RawHttpServer::serve(int fd) {
  std::string request = readRequest(fd);
  Answer answer = handler_(request);
  std::lock_guard lock(mu_);
  // Recorded before any answer byte goes out, so a client that has its answer finds its request in
  // requests().
  requests_.push_back(request);
  if (answer.silent) {
    held_.push_back(fd);
    return;
  }
  std::size_t sent = 0;
  while (sent < answer.bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the peer into an error instead of a SIGPIPE that would end the test program.
    ssize_t n = send(fd, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  close(fd);
}

RawHttpServer::Handler RawHttpServer::Reply(std::string bytes) {
  return [bytes](const std::string&) { return Answer{bytes, false}; };
}

RawHttpServer::Handler RawHttpServer::NeverAnswer() {
  return [](const std::string&) { return Answer{"", true}; };
}

}  // namespace testsupport
