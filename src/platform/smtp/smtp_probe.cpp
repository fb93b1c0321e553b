#include "platform/smtp/smtp_probe.h"

#include <string>

#include "platform/curl/curl_handles.h"

namespace platform::smtp {
namespace {

// The host setting may carry its own port ("host:2525"), as it may for Send.
std::string probeUrl(const Server& s) {
  const std::string scheme = s.transport == Transport::kImplicitTls ? "smtps://" : "smtp://";
  const auto colon = s.host.rfind(':');
  const bool has_port = colon != std::string::npos && s.host.find(']', colon) == std::string::npos;
  return scheme + (has_port ? s.host : s.host + ":" + std::to_string(s.port)) + "/localhost";
}

size_t discard(char*, size_t size, size_t nitems, void*) { return size * nitems; }

}  // namespace

Error Probe(const Server& server) {
  if (server.host.empty()) return Error("smtp: no host configured");
  curl::EnsureCurlStarted();
  curl::EasyHandle c(curl_easy_init());
  if (!c) return Error("smtp: cannot make a transfer handle");
  const std::string url = probeUrl(server);
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.connect_limit.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(server.dialogue_limit.count()));
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl::VerifyPeer(h);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);  // the NOOP's answer, which would go to stdout
  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) return {};
  std::string text = std::string("smtp: ") + curl_easy_strerror(code);
  if (errbuf[0] != '\0') text += std::string(": ") + errbuf;
  return Error(text);
}

}  // namespace platform::smtp
