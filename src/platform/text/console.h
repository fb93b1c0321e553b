// The writers of the console: one line on standard output, one report on standard error. Each
// write passes the secret filter, so whatever text reaches them (an error text quoting a peer or a
// connection string) is written without a registered secret.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace platform {

// One console line on standard output: the values separated by one blank, written in one write.
void WriteConsoleLine(const std::string& line);

// One report on standard error in one write; a line feed is added when `text` has none.
void WriteErrorLine(std::string_view text);

template <class... Args>
void ConsoleLine(const Args&... values) {
  std::string line;
  bool first = true;
  ((line += (first ? "" : " "), line += ToText(values), first = false), ...);
  WriteConsoleLine(line);
}

}  // namespace platform
