/*
 * Fills format strings from arguments already turned into text, and writes console lines straight
 * to the descriptor, past any stdio buffer.
 */
#include "platform/text.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

std::string FillFormat(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 32);
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    // The verb is not checked and is a single character: "%5d" with "7" gives "7d".
    const char verb = format[++i];
    if (verb == '%') {
      out += '%';
    } else if (next < args.size()) {
      out += args[next++];
    } else {
      out += "%!";
      out += verb;
      out += "(MISSING)";
    }
  }
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t i = next; i < args.size(); ++i) {
      if (i > next) out += ", ";
      out += args[i];
    }
    out += ")";
  }
  return out;
}

void WriteConsoleLine(const std::string& line) {
  std::string whole = line + "\n";
  const char* p = whole.data();
  size_t left = whole.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      // A signal before any byte was written only means trying again; any other error silently
      // drops the rest of the line.
      if (errno == EINTR) continue;
      return;
    }
    // A write may take only part of the line, so the next one resumes after it.
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace platform
