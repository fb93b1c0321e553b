// What the provider sync tasks share: the forms in which a provider text is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/json/json_stream.h"
#include "tovrel_tools/http/lz_records.h"

namespace services::lz {

// A form or address we built, as it may be written (console, task log, mail): without the values
// of its secret pairs.
std::string Written(std::string_view text);

// A body the provider sent, as a console line, a log line or an alert holds it: as received, cut
// after kBodyLogLimit bytes with "… (N bytes)". The writers' own scrub of registered secret values
// still applies; a key-based filter would alter the provider's texts (a memo "token=abc&x=1").
std::string Shown(std::string_view body);

// A provider's `msg` or `code` as an error text quotes it: valid UTF-8, at most kPeerTextLimit.
std::string Quoted(std::string_view peerText);

// A price answer as the sync reads it: the prices keep their texts where they stand in the body
// (which the answer holds), so that a huge answer takes little more than its body once decoded.
// Decoded exactly as tovrel_tools::http::DecodeLzPriceDataResp decodes it.
struct PriceAnswer {
  std::string Msg;
  std::int64_t Code = 0;  // 1 means success
  platform::json::TextList<tovrel_tools::http::LzPriceData> Data;

  bool operator==(const PriceAnswer&) const = default;
};
constexpr auto JsonFields(const PriceAnswer*) {
  using R = PriceAnswer;
  using platform::json::Fields, platform::json::Key;
  return Fields(Key("msg", &R::Msg), Key("code", &R::Code), Key("data", &R::Data));
}

platform::Result<PriceAnswer> DecodePriceAnswer(std::string body);

}  // namespace services::lz
