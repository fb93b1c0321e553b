// Test helpers shared by every area: scratch folders and child processes with captured output.
#pragma once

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

// In a forked child: adds the "NAME=value" entries to the environment and becomes `argv` (argv[0] a
// path); ends the child with status 127 when that fails.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& content);

}  // namespace testsupport
