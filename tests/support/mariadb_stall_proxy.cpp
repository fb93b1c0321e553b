/*
 * Relays TCP bytes between clients on a loopback port and a server on another one, until told to
 * go quiet. One thread accepts clients, and each client gets a thread of its own that dials the
 * target and copies in both directions. These threads read the stall and stop flags on each turn
 * of their loop. Descriptors in the shared list are closed only by the destructor, after the
 * threads are joined, so that no thread can touch a number the system has already given out again.
 */
#include "support/mariadb_stall_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace testsupport {
namespace {

sockaddr_in loopback(unsigned port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

bool pass(int from, int to) {
  char buf[16384];
  ssize_t n = read(from, buf, sizeof buf);
  if (n <= 0) return false;
  for (ssize_t off = 0; off < n;) {
    ssize_t w = write(to, buf + off, static_cast<size_t>(n - off));
    if (w <= 0) return false;
    off += w;
  }
  return true;
}

}  // namespace

StallProxy::StallProxy(unsigned target_port) : target_port_(target_port) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 makes the kernel choose a free port, which getsockname reads back. If bind or listen
  // fails, port_ stays 0 and no thread starts.
  sockaddr_in a = loopback(0);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 64) != 0) return;
  socklen_t len = sizeof a;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

StallProxy::~StallProxy() {
  stopping_ = true;
  // On Linux this wakes an accept that is blocked on the listener. The close waits until after the
  // join, while acceptLoop may still use the descriptor.
  shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  close(listener_);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    // The threads are moved out so that the joins run without mu_, which a relay may still need in
    // order to record its server socket.
    threads = std::move(threads_);
  }
  for (auto& t : threads) t.join();
  for (int fd : fds_) close(fd);
}

void StallProxy::acceptLoop() {
  for (;;) {
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0 || stopping_) {
      if (client >= 0) close(client);
      return;
    }
    std::lock_guard lock(mu_);
    fds_.push_back(client);
    threads_.emplace_back([this, client] { relay(client); });
  }
}

void StallProxy::relay(int client) {
  int server = -1;
  // When either side ends, so does the other: a client never waits on a server that has gone.
  struct Ends {
    int& a;
    int& b;
    ~Ends() {
      shutdown(a, SHUT_RDWR);
      if (b >= 0) shutdown(b, SHUT_RDWR);
    }
  } ends{client, server};
  if (target_port_ != 0) {
    server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(target_port_);
    if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(server);
      return;
    }
    std::lock_guard lock(mu_);
    fds_.push_back(server);
  }
  while (!stopping_) {
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    // The 50 ms timeout lets an idle relay notice a changed flag.
    if (poll(fds, server < 0 ? 1 : 2, 50) < 0) return;
    if (stalled_ || server < 0) {
      if (fds[0].revents & (POLLHUP | POLLERR)) return;
      if (fds[0].revents & POLLIN) {
        char probe;
        // Peeking detects a closed client yet leaves the byte queued, so it can still be relayed
        // after Resume.
        if (recv(client, &probe, 1, MSG_PEEK) <= 0) return;  // the client went away
      }
      // Unread data makes poll return at once, so without this pause a stalled relay would spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;  // say nothing; what was sent stays unread
    }
    if ((fds[0].revents & (POLLIN | POLLHUP)) && !pass(client, server)) return;
    if ((fds[1].revents & (POLLIN | POLLHUP)) && !pass(server, client)) return;
  }
}

}  // namespace testsupport
