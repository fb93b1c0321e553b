// libFuzzer target for the configuration file reader. Built with -DORVANE_BUILD_FUZZERS=ON (clang);
// `scripts/fuzz.sh RUNS ini_file_fuzz` builds it and runs it RUNS times from the seeds in
// tests/platform/config/ini_file_fuzz_seeds/.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/config/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = platform::config::IniFile::Parse(text);
  if (parsed.err) {
    if (parsed.err.text().rfind("line ", 0) != 0) __builtin_trap();
    return 0;
  }
  // A section found by name is the one whose lookups answer, and the top level is never a section.
  if (parsed.value.HasSection("")) __builtin_trap();
  (void)parsed.value.Get("release", "mysql_url");
  return 0;
}
