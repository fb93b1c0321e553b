#include "tovrel_tools/http/lz_records.h"

namespace tovrel_tools::http {

platform::Result<LzProductInfoResp> DecodeLzProductInfoResp(std::string_view body) {
  return platform::json::Decode<LzProductInfoResp>(body);
}

platform::Result<LzProductInfoDetailResp> DecodeLzProductInfoDetailResp(std::string_view body) {
  return platform::json::Decode<LzProductInfoDetailResp>(body);
}

platform::Result<LzPriceInfoResp> DecodeLzPriceInfoResp(std::string_view body) {
  return platform::json::Decode<LzPriceInfoResp>(body);
}

platform::Result<LzPriceDataResp> DecodeLzPriceDataResp(std::string_view body) {
  return platform::json::Decode<LzPriceDataResp>(body);
}

}  // namespace tovrel_tools::http
