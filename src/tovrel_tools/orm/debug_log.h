// The mapper's debug log on standard output ("[ORM]2021/03/09 08:30:00 message"), and the fatal
// errors raised for misuse by the calling code.
#pragma once

#include <string_view>

namespace tovrel_tools::orm {

// One line, written in one write; a message that already ends with a line feed gets no second one.
void DebugLog(std::string_view message);

// Misuse of the mapper by the calling code: the message goes to standard error, exit status 2.
[[noreturn]] void Fatal(std::string_view message);

// Declaration errors found while registering records: one line on standard output, exit status 2.
[[noreturn]] void PrintAndExit(std::string_view line);

}  // namespace tovrel_tools::orm
