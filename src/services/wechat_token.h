// The WeChat official-account access token: kept in wx_token across runs and restarts, renewed from
// WeChat only when a caller asks for it and the stored one has expired. No lock: two callers that
// both find it expired both renew it, and the later store wins.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"
#include "services/wechat_records.h"

namespace services {

// The token to send with. An empty token without an error means WeChat refused to issue one. A
// store failure comes back beside the new token. Every token read or received is registered as a
// secret before anything else is done with it.
platform::Result<std::string> GetWxAccessToken();

// Asks WeChat for a new token with the app id and secret of the settings.
platform::Result<std::optional<WxAccessToken>> GetWxToken();

// Whether WeChat issues a token for the app id and secret of the settings: empty when it does. The
// token is registered as a secret and dropped: neither stored nor shown, so the stored one stays.
platform::Error ProbeWxToken();

}  // namespace services
