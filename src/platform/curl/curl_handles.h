// Owners of libcurl handles and what every transfer of the service (HTTP and SMTP) sets up alike:
// the once-per-process library start-up and the certificate checks.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace platform::curl {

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
using StringList = std::unique_ptr<curl_slist, SlistDeleter>;  // header lines, recipients

// Starts the library once (safe from any thread); every handle is made after it.
void EnsureCurlStarted();

// Appends `line` to `list`; false (and the list unchanged) when out of memory.
bool Append(StringList& list, const std::string& line);

// Peer certificate and host name verified, against the system's trusted roots or the bundle named
// by SSL_CERT_FILE (and folder SSL_CERT_DIR) when set.
void VerifyPeer(CURL* h);

}  // namespace platform::curl
