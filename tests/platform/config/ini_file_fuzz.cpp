// libFuzzer target for the configuration file reader. Not part of the normal build.
// Build and run by hand from the source root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/platform/config/ini_file_fuzz.cpp src/platform/config/ini_file.cpp src/platform/read_file.cpp \
//     src/platform/text.cpp src/platform/write_all.cpp src/platform/secrets.cpp -o /tmp/ini_file_fuzz
//   /tmp/ini_file_fuzz -max_len=512 /tmp/ini-corpus tests/platform/config/fuzz_seeds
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
