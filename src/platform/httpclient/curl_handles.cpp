/*
 * The first call initialises libcurl; callers arriving meanwhile wait until that is done.
 */
#include "platform/httpclient/curl_handles.h"

#include <mutex>

namespace platform::httpclient {

void EnsureCurlStarted() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace platform::httpclient
