/*
 * Thin forwarders that put provider texts into their written forms and decode a price answer,
 * keeping no state between calls.
 */
#include "services/longzhong_support.h"

#include <utility>

#include "platform/text/peer_text.h"
#include "services/longzhong.h"
#include "tovrel_tools/http/secret_param_filter.h"

namespace services::lz {

std::string Written(std::string_view text) { return tovrel_tools::http::WithoutSecretParams(text); }

std::string Shown(std::string_view body) { return platform::Bounded(body, platform::kBodyLogLimit); }

// Moving the body on avoids a second copy of what may be a huge text.
platform::Result<PriceAnswer> DecodePriceAnswer(std::string body) {
  return platform::json::DecodeKeepingBody<PriceAnswer>(std::move(body));
}

std::string Quoted(std::string_view peerText) { return platform::PeerText(peerText); }

}  // namespace services::lz
