// The two kinds of request the system makes of the WeChat API, each within the WeChat time limits:
// 10 seconds to connect and 30 in all; running out of time is a failed request. Error texts carry
// the address without its secret and access_token values.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/httpclient/http_exchange.h"

namespace services {

platform::httpclient::TimeLimits WxTimeLimits();
// Tests shorten the limits to meet a silent peer quickly; the service never changes them.
void SetWxTimeLimitsForTest(platform::httpclient::TimeLimits limits);

// The plain GET of the provider access: the whole body, whatever the status.
platform::Result<std::string> WxGet(std::string_view url);

// The JSON POST of the provider access (tovrel_tools::http::PostJson): `arrived` tells a request
// that got no answer from a body cut off part way. No request-log entry.
platform::httpclient::Response WxPostJson(std::string_view url, std::string_view body);

}  // namespace services
