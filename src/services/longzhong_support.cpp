#include "services/longzhong_support.h"

#include "platform/clock.h"
#include "platform/peer_text.h"
#include "platform/time_source.h"
#include "tovrel_tools/http/secrets.h"

namespace services::lz {

void Pause(std::chrono::seconds d) { platform::Pause(d); }

std::string AlertTitle(std::string_view prefix) { return std::string(prefix) + platform::FormatDateTime(platform::Now()); }

std::string Written(std::string_view text) { return tovrel_tools::http::WithoutSecrets(text); }

std::string Shown(std::string_view body) { return platform::Bounded(body, platform::kBodyLogLimit); }

std::string Quoted(std::string_view peerText) { return platform::PeerText(peerText); }

}  // namespace services::lz
