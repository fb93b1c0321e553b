// Owners of libcurl handles, and the once-per-process library start-up they need.
#pragma once

#include <memory>

#include <curl/curl.h>

namespace platform::httpclient {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ShareDeleter {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// Starts the library once (safe from any thread); every handle is made after it.
void EnsureCurlStarted();

}  // namespace platform::httpclient
