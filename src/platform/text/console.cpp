#include "platform/text/console.h"

#include <unistd.h>

#include "platform/files/write_all.h"
#include "platform/secrets/secrets.h"

namespace platform {

void WriteConsoleLine(const std::string& line) {
  std::string out = line + "\n";
  secrets::ScrubInPlace(out);
  (void)WriteAll(STDOUT_FILENO, out);  // nowhere to report
}

void WriteErrorLine(std::string_view text) {
  std::string line(text);
  secrets::ScrubInPlace(line);
  if (!line.ends_with('\n')) line += '\n';
  (void)WriteAll(STDERR_FILENO, line);  // standard error is the last resort: nowhere to report
}

}  // namespace platform
