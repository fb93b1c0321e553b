/*
 * Process-wide libcurl start-up, list growth that keeps ownership in one place, and certificate
 * settings for a transfer handle.
 */
#include "platform/curl/curl_handles.h"

#include <cstdlib>
#include <mutex>

namespace platform::curl {

void EnsureCurlStarted() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Append(StringList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  (void)list.release();  // `grown` is the same list, now one longer
  // Released first, because resetting while still owning the old head would free the list `grown`
  // points to.
  list.reset(grown);
  return true;
}

void VerifyPeer(CURL* h) {
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // A variable set to an empty string counts as unset, leaving curl's own setting.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && file[0] != '\0')
    curl_easy_setopt(h, CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && dir[0] != '\0')
    curl_easy_setopt(h, CURLOPT_CAPATH, dir);
}

}  // namespace platform::curl
