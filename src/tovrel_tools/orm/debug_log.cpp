/*
 * Writes the mapper's debug and declaration-error lines straight to the standard output
 * descriptor, after the secret filter, and ends the process on fatal errors. Because these writes
 * bypass stdio, stdout is flushed first, which keeps text printed earlier ahead of the new line.
 */
#include "tovrel_tools/orm/debug_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/base/fatal.h"
#include "platform/files/write_all.h"
#include "platform/secrets/secrets.h"
#include "platform/time/clock.h"

namespace tovrel_tools::orm {
namespace {

// An empty message becomes a lone line feed; the empty test must come first because back() on an
// empty string is undefined.
std::string withNewline(std::string_view message) {
  std::string line(message);
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

}  // namespace

void DebugLog(std::string_view message) {
  const platform::LocalTime t = platform::ToLocal(platform::Now());
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "[ORM]%04d/%02d/%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  std::fflush(stdout);
  // Connection errors reach this line: the secret filter applies here, where it is written.
  platform::WriteAll(STDOUT_FILENO, platform::secrets::Scrub(stamp + withNewline(message)));
}

void Fatal(std::string_view message) { platform::FatalExit(message); }

void PrintAndExit(std::string_view line) {
  std::fflush(stdout);
  platform::WriteAll(STDOUT_FILENO, platform::secrets::Scrub(withNewline(line)));
  platform::ExitNow(2);
}

}  // namespace tovrel_tools::orm
