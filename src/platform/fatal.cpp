#include "platform/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/write_all.h"

namespace platform {

void ExitNow(int status, std::string_view message) {
  std::fflush(nullptr);
  if (!message.empty()) {
    std::string line(message);
    if (line.back() != '\n') line += '\n';
    (void)WriteAll(STDERR_FILENO, line);  // nothing is left to report a failed write to
  }
  std::_Exit(status);
}

}  // namespace platform
