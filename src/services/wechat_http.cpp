/*
 * Both request kinds read the one process-wide limit setting as they start and hand it to the
 * shared HTTP helpers, so a changed limit applies from the next request on.
 */
#include "services/wechat_http.h"

#include <chrono>

#include "platform/base/process_setting.h"
#include "tovrel_tools/http/http.h"

namespace services {
namespace {

using std::chrono::milliseconds;

// constinit sets the limits before any dynamic initialiser runs, so start-up order cannot matter.
constinit platform::ProcessSetting<platform::httpclient::TimeLimits> wxTimeLimits{
    platform::httpclient::TimeLimits{milliseconds(10'000), milliseconds(30'000)}};

}  // namespace

platform::httpclient::TimeLimits WxTimeLimits() { return wxTimeLimits.Get(); }

void SetWxTimeLimitsForTest(platform::httpclient::TimeLimits limits) { wxTimeLimits.Set(limits); }

platform::Result<std::string> WxGet(std::string_view url) { return tovrel_tools::http::Get(url, WxTimeLimits()); }

platform::httpclient::Response WxPostJson(std::string_view url, std::string_view body) {
  return tovrel_tools::http::PostJson(url, body, WxTimeLimits());
}

}  // namespace services
