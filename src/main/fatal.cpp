/*
 * Passes both ways of ending the process on to the platform layer.
 */
#include "main/fatal.h"

#include "platform/fatal.h"

namespace entry {

void Exit(int status, std::string_view message) { platform::ExitNow(status, message); }

void Fatal(std::string_view message) { platform::FatalExit(message); }

}  // namespace entry
