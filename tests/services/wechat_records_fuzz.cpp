// Fuzz target for the decoders of WeChat's token and template-send answers, and for the removal of
// the token from a token answer before it is shown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/peer_text.h"
#include "services/wechat_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  // Each decoder either fills its record or says why not; none may crash or throw.
  auto token = services::DecodeWxAccessToken(body);
  (void)services::DecodeSendTemplateResponse(body);
  const std::string shown = services::WithoutAccessTokenValue(body);
  // What is shown of a decodable answer decodes again, with its token emptied.
  if (!token.err && body.size() <= platform::kBodyLogLimit) {
    auto again = services::DecodeWxAccessToken(shown);
    if (again.err || !again.value.AccessToken.empty()) std::abort();
  }
  return 0;
}
