// libFuzzer target for the connection-string parser. Not part of the normal build.
// Build and run by hand from the source root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/platform/mysql/dsn_fuzz.cpp src/platform/mysql/dsn.cpp src/platform/mysql/time_zone.cpp \
//     src/platform/time/clock.cpp -o /tmp/dsn_fuzz
//   /tmp/dsn_fuzz -max_len=256 /tmp/dsn-corpus tests/platform/mysql/dsn_fuzz_seeds
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mysql/dsn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (platform::mysql::ParseDsn(input).err.text().empty() && platform::mysql::ParseDsn(input).err) {
    __builtin_trap();  // every refusal says why
  }
  // Whatever follows a known password, a refusal never repeats it.
  constexpr std::string_view kPassword = "Zq7#Xv9!Pw";
  if (input.find(kPassword) != std::string_view::npos) return 0;
  const std::string text = "user:" + std::string(kPassword) + "@" + std::string(input);
  const auto parsed = platform::mysql::ParseDsn(text);
  if (parsed.err && parsed.err.text().find(kPassword) != std::string::npos) __builtin_trap();
  return 0;
}
