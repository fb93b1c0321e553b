// Ending the process at once on a fatal error: nothing else may run once the process is found unfit.
#pragma once

#include <string_view>

namespace platform {

// Flushes standard output, writes `message` (with a line feed when it lacks one) to standard error in
// one write and ends the process with `status`. No destructors run: threads still working are cut off.
[[noreturn]] void ExitNow(int status, std::string_view message = {});

// A fatal error: the message on standard error, then exit status 2.
[[noreturn]] inline void FatalExit(std::string_view message) { ExitNow(2, message); }

}  // namespace platform
