/*
 * Works on file names as plain strings and asks the system about them. JoinPath and ParentPath
 * only edit text, so neither looks at the disk nor resolves "." and "..". CreateDirectories builds
 * on ParentPath to climb and on KindOf to see what is already there.
 */
#include "platform/files/paths.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace platform {

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty() || (!name.empty() && name.front() == '/')) return std::string(name);
  std::string out(dir);
  // "logs/" and "app.log" give "logs/app.log", with no second slash.
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string ParentPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // Skips a run of slashes: for "a//b" `end` goes from 2 to 1, giving "a".
  size_t end = slash;
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return "/";
  return std::string(path.substr(0, end));
}

FileKind KindOf(const std::string& path, int* err) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (err) *err = errno;
    return FileKind::Missing;
  }
  if (err) *err = 0;
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  if (S_ISDIR(st.st_mode)) return FileKind::Directory;
  return FileKind::Other;
}

Error CreateDirectories(const std::string& dir) {
  if (dir.empty() || KindOf(dir) == FileKind::Directory) return {};
  const std::string parent = ParentPath(dir);
  // The recursion ends at a name without a parent; "/" is its own parent, hence the second test.
  if (!parent.empty() && parent != dir) {
    if (Error err = CreateDirectories(parent)) return err;
  }
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  const int err = errno;
  // Made meanwhile by another process, or "a/." and the like that name a folder made just above.
  if (err == EEXIST && KindOf(dir) == FileKind::Directory) return {};
  // A non-folder in the way is reported as "not a directory", since "file exists" would hide the
  // reason.
  return Error(std::strerror(err == EEXIST ? ENOTDIR : err));
}

std::optional<std::string> CurrentDir() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

std::optional<std::string> ReadSymlink(const char* path) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(path, buf, sizeof buf);
  // readlink cuts a long target silently, so a full buffer counts as failure.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

std::optional<std::string> RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace platform
