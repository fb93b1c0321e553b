// Ending the process from the entry point.
#pragma once

#include <string_view>

namespace entry {

// Writes `message` and a line feed to standard error and ends the process with `status`, flushing
// standard output first; no destructors run, so threads still working are simply cut off.
[[noreturn]] void Exit(int status, std::string_view message = {});
// A fatal start-up error: the message, then exit status 2.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace entry
