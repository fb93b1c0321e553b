#include "platform/base/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text/console.h"
#include "platform/text/text.h"

namespace platform {

void ExitNow(int status, std::string_view message) {
  std::fflush(nullptr);
  if (!message.empty()) WriteErrorLine(message);  // one write, through the secret scrub
  std::_Exit(status);
}

}  // namespace platform
