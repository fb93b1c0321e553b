// Fuzz target for the provider response decoders (and the JSON record layer under them).
// Not part of the normal build. From the source root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/tovrel_tools/http/lz_records_fuzz.cpp src/platform/json/json_record.cpp src/platform/text/text.cpp \
//     src/platform/files/write_all.cpp src/tovrel_tools/http/lz_records.cpp -o /tmp/lz_records_fuzz
//   mkdir -p /tmp/lz_corpus   # new inputs go to the first folder named: keep them out of the seeds
//   /tmp/lz_records_fuzz -max_total_time=60 /tmp/lz_corpus tests/tovrel_tools/http/lz_records_fuzz_seeds
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tovrel_tools/http/lz_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  using namespace tovrel_tools::http;
  // Each decoder either fills its record or says why not; none may crash or throw.
  (void)DecodeLzProductInfoResp(body);
  (void)DecodeLzProductInfoDetailResp(body);
  (void)DecodeLzPriceInfoResp(body);
  (void)DecodeLzPriceDataResp(body);
  return 0;
}
