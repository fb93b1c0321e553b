/*
 * Runs one libcurl transfer that carries no mail and turns its result into an Error, empty on
 * success. Both entry points go through the same routine; the login variant adds the credentials
 * and a debug callback, which reports through a local flag whether a login command really went
 * out. That flag is read only after the transfer has succeeded.
 */
#include "platform/smtp/smtp_probe.h"

#include <string>
#include <string_view>

#include "platform/curl/curl_handles.h"

namespace platform::smtp {
namespace {

// The host setting may carry its own port ("host:2525"), as it may for Send.
std::string probeUrl(const Server& s) {
  const std::string scheme = s.transport == Transport::kImplicitTls ? "smtps://" : "smtp://";
  const auto colon = s.host.rfind(':');
  // A colon with a "]" after it lies inside a bracketed IPv6 address: "[::1]" still gets the port
  // appended, "[::1]:2525" does not.
  const bool has_port = colon != std::string::npos && s.host.find(']', colon) == std::string::npos;
  return scheme + (has_port ? s.host : s.host + ":" + std::to_string(s.port)) + "/localhost";
}

// Claims the full count, because libcurl fails a transfer whose write callback takes less.
size_t discard(char*, size_t size, size_t nitems, void*) { return size * nitems; }

// Only whether a login command went out is noted; the lines after it carry the credentials.
int noteLogin(CURL*, curl_infotype type, char* data, size_t size, void* userp) {
  if (type == CURLINFO_HEADER_OUT && std::string_view(data, size).starts_with("AUTH ")) {
    *static_cast<bool*>(userp) = true;
  }
  return 0;
}

Error look(const Server& server, bool login) {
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
  // Replaces the HELP that libcurl sends by default when there is no recipient.
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);  // the NOOP's answer, which would go to stdout
  bool login_sent = false;
  if (login) {
    curl_easy_setopt(h, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.c_str());
    // Over TLS, as every probe is, the mechanisms Send allows there.
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=CRAM-MD5;AUTH=PLAIN;AUTH=LOGIN");
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, noteLogin);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &login_sent);
    // libcurl calls the debug callback only in verbose mode.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  }
  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) {
    // When the server advertises no AUTH, libcurl carries on without logging in and still returns
    // CURLE_OK, so success alone does not prove the password.
    if (login && !login_sent) return Error("smtp: the server offered no login");
    return {};
  }
  std::string text = std::string("smtp: ") + curl_easy_strerror(code);
  if (errbuf[0] != '\0') text += std::string(": ") + errbuf;
  return Error(text);
}

}  // namespace

Error Probe(const Server& server) { return look(server, false); }

Error LoginProbe(const Server& server) {
  if (server.user.empty()) return Error("smtp: no login name configured");
  return look(server, true);
}

}  // namespace platform::smtp
