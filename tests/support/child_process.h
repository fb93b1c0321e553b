// A child process that keeps running while the test talks to it: read its output as it comes,
// send it signals, then collect its exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // Starts `argv` in `cwd` with extra "NAME=value" environment entries; standard output and error
  // go to files of a private folder.
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const std::vector<std::string>& extra_env = {});
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string Out() const;
  std::string Err() const;
  // Waits until standard output contains `text`; false when the child ended or `limit` passed first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
  void Signal(int sig) const;
  // The exit status, or -1 when a signal ended it or `limit` passed (the child is then killed).
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool Running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  std::filesystem::path dir_;
};

// A loopback port that was free a moment ago. Another test may take it before it is used: a server
// under test is better started on port 0 and asked for its port (ServicePort).
int FreeLoopbackPort();

// The port of the service's HTTP server once it has said "http server Running on HOST:PORT"; 0 when
// the child ended or `limit` passed first.
int ServicePort(ChildProcess& child, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testsupport
