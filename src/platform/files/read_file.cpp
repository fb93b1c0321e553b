#include "platform/files/read_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/files/owned_fd.h"

namespace platform {

// With read(2), not a file stream: a stream sets up the locale machinery of the C++ library, about
// half a megabyte of pages that an idle service would otherwise keep for a few settings files.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string out;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n == 0) return out;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;  // a folder, or a read that failed part-way: not the file's bytes
    out.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace platform
