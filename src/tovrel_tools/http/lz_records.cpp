#include "tovrel_tools/http/lz_records.h"

#include "platform/json/json_stream.h"

namespace tovrel_tools::http {

// A price or indicator answer may run to tens of megabytes, nearly all of it in "data": its elements
// are decoded as they are parsed rather than from a tree of the whole answer.

platform::Result<LzProductInfoResp> DecodeLzProductInfoResp(std::string_view body) {
  return platform::json::DecodeStreamed<LzProductInfoResp>(body);
}

platform::Result<LzProductInfoDetailResp> DecodeLzProductInfoDetailResp(std::string_view body) {
  return platform::json::DecodeStreamed<LzProductInfoDetailResp>(body);
}

platform::Result<LzPriceInfoResp> DecodeLzPriceInfoResp(std::string_view body) {
  return platform::json::DecodeStreamed<LzPriceInfoResp>(body);
}

platform::Result<LzPriceDataResp> DecodeLzPriceDataResp(std::string_view body) {
  return platform::json::DecodeStreamed<LzPriceDataResp>(body);
}

}  // namespace tovrel_tools::http
