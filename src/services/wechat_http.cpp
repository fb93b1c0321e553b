#include "services/wechat_http.h"

#include <atomic>
#include <chrono>

#include "platform/httpclient/http_client.h"
#include "tovrel_tools/http/http.h"
#include "tovrel_tools/http/secret_param_filter.h"

namespace services {
namespace {

using std::chrono::milliseconds;

constexpr platform::httpclient::TimeLimits kWxTimeLimits{milliseconds(10'000), milliseconds(30'000)};

std::atomic<long long> connectMs{kWxTimeLimits.connect.count()};
std::atomic<long long> totalMs{kWxTimeLimits.total.count()};

}  // namespace

platform::httpclient::TimeLimits WxTimeLimits() {
  return {milliseconds(connectMs.load()), milliseconds(totalMs.load())};
}

void SetWxTimeLimitsForTest(platform::httpclient::TimeLimits limits) {
  connectMs = limits.connect.count();
  totalMs = limits.total.count();
}

platform::Result<std::string> WxGet(std::string_view url) { return tovrel_tools::http::Get(url, WxTimeLimits()); }

WxPostResult WxPostJson(std::string_view url, std::string_view body) {
  platform::httpclient::Request request;
  request.method = "POST";
  request.url = std::string(url);
  request.body = std::string(body);
  request.headers.push_back("Content-Type: application/json");
  request.limits = WxTimeLimits();
  auto response = platform::httpclient::SharedExchange(request);
  WxPostResult r;
  r.arrived = response.arrived;
  r.body = std::move(response.body);
  if (response.err) {
    using tovrel_tools::http::WithoutSecretParams;
    const std::string stage = response.arrived ? "reading the body: " : "";
    r.err = platform::Error("Post \"" + WithoutSecretParams(url) + "\": " + stage +
                            WithoutSecretParams(response.err.text()));
  }
  return r;
}

}  // namespace services
