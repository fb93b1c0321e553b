// The provider HTTP access: form posts to the information interfaces, GETs of the open price
// interface (and of the WeChat token), JSON posts of the WeChat messages. Each returns the whole body
// and an error value; the status is not examined. A transport failure gives no body and an error; a
// body cut off part way is returned as far as it was read, together with the read error. Error texts
// name the method and the address without its secret parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/httpclient/http_exchange.h"

namespace tovrel_tools::http {

inline constexpr std::string_view kDefaultContentType = "application/x-www-form-urlencoded;charset=utf-8";

namespace detail {
platform::Result<std::string> httpPost(std::string_view url, std::string_view postData,
                                       const std::vector<std::string>& params);
platform::Result<std::string> httpsPost(std::string_view url, std::string_view postData,
                                        const std::vector<std::string>& params);
}  // namespace detail

// POST over the shared client (connections reused). params[0], when present and not empty, is the
// Content-Type; otherwise kDefaultContentType. Writes one request-log entry per exchange.
template <class... Params>
platform::Result<std::string> HttpPost(std::string_view url, std::string_view postData, const Params&... params) {
  return detail::httpPost(url, postData, std::vector<std::string>{std::string(params)...});
}

// The same request over a client made for this call: its own connection, no compression asked.
template <class... Params>
platform::Result<std::string> HttpsPost(std::string_view url, std::string_view postData, const Params&... params) {
  return detail::httpsPost(url, postData, std::vector<std::string>{std::string(params)...});
}

// HttpsPost when `url` begins with "https://" exactly (lower case), else HttpPost.
template <class... Params>
platform::Result<std::string> Post(std::string_view url, std::string_view postData, const Params&... params) {
  std::vector<std::string> p{std::string(params)...};
  return url.starts_with("https://") ? detail::httpsPost(url, postData, p) : detail::httpPost(url, postData, p);
}

// POST of a JSON body, Content-Type application/json, over the shared client; writes no request-log
// entry. The whole exchange comes back, so a caller tells a request that got no answer (`arrived`
// false, no body) from a body cut off part way (what was read, with the read error); `err` is
// described as for Post. `limits` as for Get.
platform::httpclient::Response PostJson(std::string_view url, std::string_view body,
                                        std::optional<platform::httpclient::TimeLimits> limits = std::nullopt);

// GET over the shared client; writes no request-log entry. `limits`, when given, replace the
// process-wide time limits for this request.
platform::Result<std::string> Get(std::string_view url,
                                  std::optional<platform::httpclient::TimeLimits> limits = std::nullopt);

}  // namespace tovrel_tools::http
