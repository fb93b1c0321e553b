#include "services/wechat_token.h"

#include <chrono>
#include <cstdint>

#include "models/no_row.h"
#include "models/wx_token.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"
#include "platform/text/encoding.h"
#include "platform/text/peer_text.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "services/wechat_http.h"
#include "utils/config/config.h"
#include "utils/file_log.h"

namespace services {
namespace {

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(platform::Now().time_since_epoch()).count();
}

std::string tokenUrl() {
  using namespace utils::config;
  // Percent-encoded, so that no sign of theirs can end the value (the app id and secret WeChat issues
  // are hexadecimal and go out as they are) and the key-based filter of the address removes them whole.
  return Setting("wx_api_url") +
         "/cgi-bin/token?grant_type=client_credential&appid=" + platform::PercentEncode(WxAppId, "-._~") +
         "&secret=" + platform::PercentEncode(WxAppSecret, "-._~");
}

}  // namespace

platform::Result<std::optional<WxAccessToken>> GetWxToken() {
  platform::secrets::Add(utils::config::WxAppSecret);
  auto body = WxGet(tokenUrl());
  if (body.err) {
    // Get leaves the secret out of the address in its error text.
    utils::FileLog.Info("GetWxToken Err:%s", body.err.text());
    return {{}, body.err};
  }
  auto decoded = DecodeWxAccessToken(body.value);
  if (!decoded.value.AccessToken.empty()) platform::secrets::Add(decoded.value.AccessToken);
  const std::string shown = WithoutAccessTokenValue(body.value);
  platform::ConsoleLine("result", shown);
  if (decoded.err) return {{}, decoded.err};
  if (!decoded.value.Errmsg.empty()) utils::FileLog.Info("GetWxToken fail result:%s", shown);
  return {std::move(decoded.value), {}};
}

platform::Error ProbeWxToken() {
  platform::secrets::Add(utils::config::WxAppSecret);
  if (utils::config::WxAppId.empty() || utils::config::WxAppSecret.empty()) {
    return platform::Error("wx_appid or wx_appsecret is not set");
  }
  const auto body = WxGet(tokenUrl());
  if (body.err) return body.err;
  const auto decoded = DecodeWxAccessToken(body.value);
  if (!decoded.value.AccessToken.empty()) {
    platform::secrets::Add(decoded.value.AccessToken);
    return {};
  }
  if (decoded.err) return decoded.err;
  return platform::Error("no token issued: " +
                         platform::Bounded(WithoutAccessTokenValue(body.value), platform::kPeerTextLimit));
}

platform::Result<std::string> GetWxAccessToken() {
  auto stored = models::GetWxToken();
  const bool haveRow = !stored.err;
  if (stored.err && !models::IsNoRow(stored.err)) {
    utils::FileLog.Info("Get wxToken Err:%s", stored.err.text());
    return {{}, stored.err};
  }
  if (haveRow) {
    platform::secrets::Add(stored.value.AccessToken);
    // Reused up to and including the second in which it expires.
    if (stored.value.ExpiresIn >= nowSeconds()) return {stored.value.AccessToken, {}};
  }
  auto fresh = GetWxToken();
  if (fresh.err) return {{}, fresh.err};
  if (!fresh.value || fresh.value->AccessToken.empty()) return {};  // WeChat issued none; nothing stored
  const std::string& token = fresh.value->AccessToken;
  const std::int64_t expiry = nowSeconds() + fresh.value->ExpiresIn;
  // A token that could not be stored is still handed back, beside the store's error.
  return {token, haveRow ? models::UpdateWxToken(token, expiry) : models::AddWxToken(token, expiry)};
}

}  // namespace services
