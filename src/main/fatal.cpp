#include "main/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace entry {

void Exit(int status, std::string_view message) {
  std::fflush(stdout);
  if (!message.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(status);
}

void Fatal(std::string_view message) { Exit(2, message); }

}  // namespace entry
