/*
 * Small wrappers over the file system and umask calls that let log tests set and inspect files.
 */
#include "support/logs_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

namespace testsupport {

void SetMtime(const std::filesystem::path& p, platform::TimePoint t) {
  // The count is split into seconds and the rest: 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  struct timespec times[2];
  times[0].tv_sec = ns / 1'000'000'000;
  times[0].tv_nsec = ns % 1'000'000'000;
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat " + p.string());
  }
}

mode_t FileMode(const std::filesystem::path& p) {
  struct stat st;
  // A failed stat gives 0, the same as a file with no permission bits. Unlike SetMtime, this
  // follows symbolic links.
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<std::string> ListNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps over the line feed, so "a\n\nb\n" gives "a", "" and "b" with no empty line at the end.
    start = end + 1;
  }
  return lines;
}

// umask returns the mask it replaces, which the destructor puts back. The mask belongs to the
// process, so other threads are affected too.
ScopedUmask::ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
ScopedUmask::~ScopedUmask() { ::umask(old_); }

}  // namespace testsupport
