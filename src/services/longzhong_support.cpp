#include "services/longzhong_support.h"

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/peer_text.h"
#include "services/longzhong.h"
#include "tovrel_tools/http/secret_param_filter.h"

namespace services {
namespace {

void realPause(std::chrono::seconds d) { std::this_thread::sleep_for(d); }

std::atomic<LzPause> currentPause{realPause};

}  // namespace

void SetLzPause(LzPause pause) { currentPause.store(pause ? pause : realPause); }

namespace lz {

void Pause(std::chrono::seconds d) { currentPause.load()(d); }

std::string AlertTitle(std::string_view prefix) { return std::string(prefix) + platform::FormatDateTime(platform::Now()); }

std::string Written(std::string_view text) { return tovrel_tools::http::WithoutSecretParams(text); }

std::string Shown(std::string_view body) { return platform::Bounded(body, platform::kBodyLogLimit); }

std::string Quoted(std::string_view peerText) { return platform::PeerText(peerText); }

}  // namespace lz
}  // namespace services
