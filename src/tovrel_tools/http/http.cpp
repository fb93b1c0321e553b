#include "tovrel_tools/http/http.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/httpclient/http_client.h"
#include "platform/text/peer_text.h"
#include "tovrel_tools/http/secret_param_filter.h"
#include "tovrel_tools/log/log.h"

namespace tovrel_tools::http {

namespace {

using platform::httpclient::Request;
using platform::httpclient::Response;

platform::Error describe(std::string_view method, std::string_view url, const platform::Error& err, bool arrived) {
  std::string text = std::string(method) + " \"" + WithoutSecretParams(url) + "\": ";
  if (arrived) text += "reading the body: ";
  return platform::Error(text + WithoutSecretParams(err.text()));
}

Request postRequest(std::string_view url, std::string_view postData, const std::vector<std::string>& params) {
  Request r;
  r.method = "POST";
  r.url = std::string(url);
  r.body = std::string(postData);
  std::string_view type = !params.empty() && !params[0].empty() ? std::string_view(params[0]) : kDefaultContentType;
  r.headers.push_back("Content-Type: " + std::string(type));
  return r;
}

platform::Result<std::string> finishPost(const Request& request, Response response) {
  if (!response.arrived) return {{}, describe("Post", request.url, response.err, false)};
  // What we built loses its secret pairs; what came back is written as received (the log's own
  // scrub of registered secret values still masks an echoed password), only cut to a size that
  // one answer cannot fill the disk with.
  std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(response.elapsed).count();
  // A body within the bound is written as it is: no copy of it beside the log's own.
  const std::string cut = response.body.size() > platform::kBodyLogLimit
                              ? platform::Bounded(response.body, platform::kBodyLogLimit)
                              : std::string();
  const std::string_view logged =
      response.body.size() > platform::kBodyLogLimit ? std::string_view(cut) : std::string_view(response.body);
  tovrel_tools::log::Logger().Println(ms, "ms", "POST", "URL", WithoutSecretParams(request.url), "DATA",
                                      WithoutSecretParams(request.body), "RESPONSE", logged);
  // A body cut off part way comes back as far as it was read, beside the read error.
  platform::Error err;
  if (response.err) err = describe("Post", request.url, response.err, true);
  return {std::move(response.body), std::move(err)};
}

}  // namespace

namespace detail {

platform::Result<std::string> httpPost(std::string_view url, std::string_view postData,
                                       const std::vector<std::string>& params) {
  Request request = postRequest(url, postData, params);
  return finishPost(request, platform::httpclient::SharedExchange(request));
}

platform::Result<std::string> httpsPost(std::string_view url, std::string_view postData,
                                        const std::vector<std::string>& params) {
  Request request = postRequest(url, postData, params);
  return finishPost(request, platform::httpclient::FreshExchange(request));
}

}  // namespace detail

Response PostJson(std::string_view url, std::string_view body, std::optional<platform::httpclient::TimeLimits> limits) {
  Request request = postRequest(url, body, {"application/json"});
  request.limits = limits;
  Response response = platform::httpclient::SharedExchange(request);
  if (response.err) response.err = describe("Post", url, response.err, response.arrived);
  return response;
}

platform::Result<std::string> Get(std::string_view url, std::optional<platform::httpclient::TimeLimits> limits) {
  Request request;
  request.url = std::string(url);
  request.limits = limits;
  Response response = platform::httpclient::SharedExchange(request);
  platform::Error err;
  if (response.err) err = describe("Get", url, response.err, response.arrived);
  // As for Post: a body cut off part way comes back beside the read error.
  return {response.arrived ? std::move(response.body) : std::string(), std::move(err)};
}

}  // namespace tovrel_tools::http
