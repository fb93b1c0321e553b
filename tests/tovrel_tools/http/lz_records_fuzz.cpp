// Fuzz target for the provider response decoders (and the JSON record layer under them).
// Not part of the normal build. From the source root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/tovrel_tools/http/lz_records_fuzz.cpp src/platform/json/json_record.cpp \
//     src/platform/json/json_stream.cpp src/platform/text/peer_text.cpp src/platform/text/text.cpp \
//     src/platform/files/write_all.cpp src/tovrel_tools/http/lz_records.cpp src/services/longzhong_support.cpp \
//     (and what that needs) -o /tmp/lz_records_fuzz; or let scripts/fuzz.sh build it
//   mkdir -p /tmp/lz_corpus   # new inputs go to the first folder named: keep them out of the seeds
//   /tmp/lz_records_fuzz -max_total_time=60 /tmp/lz_corpus tests/tovrel_tools/http/lz_records_fuzz_seeds
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/json/json_record.h"
#include "services/longzhong_support.h"
#include "tovrel_tools/http/lz_records.h"

namespace {

// The decoders read the lists of an answer as they parse it; the tree decoder of the record layer
// reads the same answer whole. Both must come to the same record, or fail with the same text.
template <class R>
void sameAsTheTreeDecoder(std::string_view body, platform::Result<R> (*decode)(std::string_view)) {
  const auto streamed = decode(body);
  const auto whole = platform::json::Decode<R>(body);
  if (bool(streamed.err) != bool(whole.err) || streamed.err.text() != whole.err.text()) {
    std::fprintf(stderr, "streamed: %s\nwhole:    %s\n", streamed.err.text().c_str(), whole.err.text().c_str());
    std::abort();
  }
  if (!whole.err && !(streamed.value == whole.value)) {
    std::fprintf(stderr, "the decoded records differ\n");
    std::abort();
  }
}

// The price sync decodes keeping the body and pointing into it; it must read every answer exactly as
// the plain decoder does.
void priceAnswerSameAsThePlainDecoder(std::string_view body) {
  const auto kept = services::lz::DecodePriceAnswer(std::string(body));
  const auto plain = tovrel_tools::http::DecodeLzPriceDataResp(body);
  bool same = bool(kept.err) == bool(plain.err) && kept.err.text() == plain.err.text();
  if (same && !plain.err) {
    same = kept.value.Msg == plain.value.Msg && kept.value.Code == plain.value.Code &&
           kept.value.Data.size() == plain.value.Data.size();
    for (std::size_t i = 0; same && i < plain.value.Data.size(); ++i) same = kept.value.Data[i] == plain.value.Data[i];
  }
  if (!same) {
    std::fprintf(stderr, "kept body: %s\nplain:     %s\n", kept.err.text().c_str(), plain.err.text().c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  using namespace tovrel_tools::http;
  // Each decoder either fills its record or says why not; none may crash or throw.
  sameAsTheTreeDecoder(body, DecodeLzProductInfoResp);
  sameAsTheTreeDecoder(body, DecodeLzProductInfoDetailResp);
  sameAsTheTreeDecoder(body, DecodeLzPriceInfoResp);
  sameAsTheTreeDecoder(body, DecodeLzPriceDataResp);
  priceAnswerSameAsThePlainDecoder(body);
  return 0;
}
