/*
 * Starts a program with its output sent to files in a temporary folder, so that a test can read
 * them while the program still runs. Running does the non-blocking reap and keeps the exit status;
 * WaitForOutput and Wait poll through it with 5 ms sleeps. Once reaped_ is set, the pid is not
 * waited for again. ServicePort builds on WaitForOutput to learn a port from what the child
 * prints.
 */
#include "support/child_process.h"

#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/process.h"

namespace testsupport {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                           const std::vector<std::string>& extra_env) {
  // mkdtemp replaces the six X's in place, so afterwards the string holds the name of the folder
  // it made.
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-child-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  const auto out_path = dir_ / "out", err_path = dir_ / "err";
  pid_ = SpawnChild(argv, cwd, extra_env, {.out_file = out_path, .err_file = err_path});
  if (pid_ < 0) throw std::runtime_error(std::string("could not start ") + argv[0] + ": " + strerror(errno));
}

ChildProcess::~ChildProcess() {
  // A killed child must still be waited for, or it stays a zombie. A reaped one is skipped because
  // the system may have given its pid to another process.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string ChildProcess::Out() const { return ReadFile(dir_ / "out"); }
std::string ChildProcess::Err() const { return ReadFile(dir_ / "err"); }

bool ChildProcess::Running() {
  if (reaped_) return false;
  int status = 0;
  // waitpid gives 0 while the child runs and its pid just once after the end, so the status has to
  // be stored here.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (Out().find(text) != std::string::npos) return true;
    // The child may write the text and exit between the read above and this check, so its output
    // is read once more.
    if (!Running()) return Out().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void ChildProcess::Signal(int sig) const { kill(pid_, sig); }

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The child is checked before the clock, so one that has already ended gives its status even
  // with a limit of 0.
  while (Running()) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back.
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

int ServicePort(ChildProcess& child, std::chrono::milliseconds limit) {
  const std::string said = "http server Running on ";
  if (!child.WaitForOutput(said, limit)) return 0;
  const std::string out = child.Out();
  const auto start = out.find(said);
  const auto end = out.find('\n', start);
  if (end == std::string::npos) return 0;  // the line is still being written; it is short
  const std::string line = out.substr(start, end - start);
  return std::atoi(line.c_str() + line.rfind(':') + 1);
}

}  // namespace testsupport
