// What WeChat answers to the token request and to a template message, decoded by key; and the token
// answer as it may be shown, without the token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/json/json_record.h"

namespace services {

struct WxAccessToken {
  std::string AccessToken;
  std::int64_t ExpiresIn = 0;  // validity in seconds from now
  std::int64_t Errcode = 0;    // absent on success
  std::string Errmsg;          // absent on success
};
constexpr auto JsonFields(const WxAccessToken*) {
  using platform::json::Key;
  return platform::json::Fields(Key("access_token", &WxAccessToken::AccessToken),
                                Key("expires_in", &WxAccessToken::ExpiresIn), Key("errcode", &WxAccessToken::Errcode),
                                Key("errmsg", &WxAccessToken::Errmsg));
}

struct SendTemplateResponse {
  std::int64_t Errcode = 0;
  std::string Errmsg;
  std::int64_t MsgID = 0;
};
constexpr auto JsonFields(const SendTemplateResponse*) {
  using platform::json::Key;
  return platform::json::Fields(Key("errcode", &SendTemplateResponse::Errcode),
                                Key("errmsg", &SendTemplateResponse::Errmsg),
                                Key("msgid", &SendTemplateResponse::MsgID));
}

platform::Result<WxAccessToken> DecodeWxAccessToken(std::string_view body);
platform::Result<SendTemplateResponse> DecodeSendTemplateResponse(std::string_view body);

// `body` with the text of every access_token member emptied ("access_token":""), the key matched
// without regard to letter case as the decoder matches it; everything else unchanged. Also works on
// a body that is not valid JSON, so a cut-off answer shows no token either. What is shown of a body
// is at most kBodyLogLimit bytes of it, followed by "… (N bytes)".
std::string WithoutAccessTokenValue(std::string_view body);

}  // namespace services
