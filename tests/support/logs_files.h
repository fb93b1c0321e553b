// Test helpers for the log files: modification times, file modes, folder listings and lines.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/time/clock.h"

namespace testsupport {

// Sets the modification (and access) time of `p` without following a final symbolic link.
void SetMtime(const std::filesystem::path& p, platform::TimePoint t);

// The permission bits of `p` (mode & 07777).
mode_t FileMode(const std::filesystem::path& p);

// Names of the entries directly in `dir`, sorted.
std::vector<std::string> ListNames(const std::filesystem::path& dir);

// The lines of `text` without their line feeds; a last line without line feed counts too.
std::vector<std::string> SplitLines(const std::string& text);

// Sets the process umask for its lifetime.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace testsupport
