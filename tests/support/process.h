// Test helpers shared by every area: scratch folders and child processes with captured output.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system temp folder, removed with its contents when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "orvane-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  int exit_status = -1;  // -1 when killed by a signal or not started
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] a path) in `cwd` with extra "NAME=value" environment entries; waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd = ".",
                         const std::vector<std::string>& extra_env = {});

// Where a spawned child's standard streams go: a file opened for it (created, emptied) or a
// descriptor of ours; standard input is /dev/null.
struct ChildStreams {
  std::filesystem::path out_file, err_file;
  int out_fd = -1;  // used for standard output when out_file is empty (open it close-on-exec)
};

// Starts `argv` (argv[0] a path) in `cwd` with the environment plus the "NAME=value" entries (which
// replace variables of the same name), the default signal mask and actions. Uses posix_spawn: the
// tests are multi-threaded, and a forked copy of a threaded process may only make async-signal-safe
// calls before exec, so nothing is built in the child. Returns the child's pid, or -1 (errno set).
pid_t SpawnChild(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                 const std::vector<std::string>& extra_env, const ChildStreams& streams);

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& content);

}  // namespace testsupport
