#include "platform/smtp/smtp_client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/curl/curl_handles.h"
#include "platform/curl/tcp_connect_limit.h"
#include "platform/text/peer_text.h"

namespace platform::smtp {
namespace {

using curl::EasyHandle;
using curl::StringList;

constexpr const char* kTlsMechanisms = "AUTH=CRAM-MD5;AUTH=PLAIN;AUTH=LOGIN";
constexpr const char* kPlainMechanisms = "AUTH=CRAM-MD5";
constexpr std::size_t kReplyKeepLimit = 16 * kPeerTextLimit;

// What one transfer saw; the debug callback and the read callback fill it.
struct Transfer {
  MessageStream* message = nullptr;
  std::size_t bytes_read = 0;
  bool starttls_sent = false;
  // The dialogue as far as a refusal needs it: the stage the next reply answers, the latest
  // complete reply (code and text, the lines of a multi-line reply joined by blanks), and the
  // refusal that ended the dialogue with its stage. The QUIT that follows a refusal leaves it be;
  // a refusal the library gets past (EHLO, answered by HELO) is cleared by the next good reply.
  std::string stage = "greeting";
  std::string reply = {};
  std::string partial = {};  // lines of a multi-line reply so far
  std::string refused_stage = {};
  std::string refusal = {};
};

size_t readMessage(char* buf, size_t size, size_t nitems, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  const std::size_t n = t->message->Read(buf, size * nitems);
  if (n == 0 && t->message->err()) return CURL_READFUNC_ABORT;
  t->bytes_read += n;
  return n;
}

// Which stage a command line opens; nullptr for anything else (the lines of a login after its
// AUTH command among them).
const char* stageOf(std::string_view line) {
  struct Verb {
    std::string_view prefix;
    const char* stage;
  };
  static constexpr Verb kVerbs[] = {
      {"EHLO ", "EHLO"},    {"HELO ", "HELO"},           {"STARTTLS\r\n", "STARTTLS"},
      {"AUTH ", "AUTH"},    {"MAIL FROM:", "MAIL FROM"}, {"RCPT TO:", "RCPT TO"},
      {"DATA\r\n", "DATA"}, {"QUIT\r\n", "QUIT"},        {"RSET\r\n", "RSET"},
  };
  for (const Verb& v : kVerbs) {
    if (line.starts_with(v.prefix)) return v.stage;
  }
  return nullptr;
}

// One line the server sent, its line break removed.
void noteReplyLine(Transfer& t, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.size() < 3) return;
  const bool more = line.size() > 3 && line[3] == '-';
  // A reply that goes on and on (line after line) stops being kept well past what an error text
  // quotes of it.
  if (t.partial.size() <= kReplyKeepLimit) {
    if (t.partial.empty()) t.partial.assign(line.substr(0, 3));
    if (line.size() > 4) {
      t.partial += ' ';
      t.partial.append(line.substr(4, kReplyKeepLimit));
    }
  }
  if (more) return;
  t.reply = std::move(t.partial);
  t.partial.clear();
  if (t.reply.starts_with('4') || t.reply.starts_with('5')) {
    t.refused_stage = t.stage;
    t.refusal = t.reply;
  } else if (t.stage != std::string_view("QUIT")) {
    t.refusal.clear();
  }
  // After DATA's go-ahead the next reply answers the message itself.
  if (t.stage == std::string_view("DATA") && t.reply.starts_with("354")) t.stage = "end of DATA";
}

// Notes the stages of the dialogue and the server's replies. What the client sends is only matched
// against the command verbs and never kept: its login lines hold the credentials.
int watchDialogue(CURL*, curl_infotype type, char* data, size_t size, void* userp) {
  auto& t = *static_cast<Transfer*>(userp);
  const std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT) {
    if (text.starts_with("STARTTLS")) t.starttls_sent = true;
    // Lines answering a login challenge (334) belong to the AUTH stage, whatever they look like.
    const bool login_line = t.stage == std::string_view("AUTH") && t.reply.starts_with("334");
    if (const char* stage = login_line ? nullptr : stageOf(text)) t.stage = stage;
  } else if (type == CURLINFO_HEADER_IN) {
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size() - 1);
      noteReplyLine(t, text.substr(start, end + 1 - start));
      start = end + 1;
    }
  }
  return 0;
}

bool hostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

bool validHostName(std::string_view h) {
  if (h.starts_with('[')) {
    return h.size() > 2 && h.ends_with(']') && std::all_of(h.begin() + 1, h.end() - 1, [](char c) {
             return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
           });
  }
  return !h.empty() && std::all_of(h.begin(), h.end(), hostChar);
}

// "smtp://host:port/localhost": the path names the EHLO/HELO greeting. The setting may carry a port.
Result<std::string> serverUrl(const Server& s) {
  std::string_view host = s.host;
  int port = s.port;
  const auto colon = host.rfind(':');
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
    const std::string digits(host.substr(colon + 1));
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) {
      return {{}, Error("mail: invalid SMTP port in host setting")};
    }
    port = std::atoi(digits.c_str());
    host = host.substr(0, colon);
  }
  if (!validHostName(host)) return {{}, Error("mail: invalid SMTP host \"" + std::string(host) + "\"")};
  if (port <= 0 || port > 65535) return {{}, Error("mail: invalid SMTP port")};
  const char* scheme = s.transport == Transport::kImplicitTls ? "smtps://" : "smtp://";
  return {scheme + std::string(host) + ":" + std::to_string(port) + "/localhost", {}};
}

struct Outcome {
  CURLcode code = CURLE_OK;
  std::string detail;
};

Outcome transfer(const Server& s, const std::string& url, curl_usessl security, const char* mechanisms,
                 const Envelope& env, Transfer& t) {
  EasyHandle c(curl_easy_init());
  if (!c) return {CURLE_FAILED_INIT, {}};
  curl::ConnectLimit connect_limit{s.connect_limit};
  StringList rcpt;
  for (const auto& to : env.to) {
    if (!curl::Append(rcpt, to)) return {CURLE_OUT_OF_MEMORY, {}};
  }
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The connect limit is the TCP connection's alone: the greeting, EHLO, STARTTLS and the login
  // belong to the dialogue and its limit (which the library would otherwise count as connecting).
  curl::LimitTcpConnect(h, connect_limit);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.dialogue_limit.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(s.dialogue_limit.count()));
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(security));
  curl::VerifyPeer(h);
  if (!s.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, s.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, s.password.c_str());
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, mechanisms);
  }
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, env.from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, readMessage);
  curl_easy_setopt(h, CURLOPT_READDATA, &t);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, watchDialogue);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &t);
  const CURLcode code = curl_easy_perform(h);
  return {code, errbuf};
}

Error describe(const Outcome& o, const Transfer& t) {
  if (t.message->err()) return t.message->err();
  std::string text = std::string("smtp: ") + curl_easy_strerror(o.code);
  // The library says little more than "Weird server reply" when the server refuses: the stage and
  // the server's own reply say what happened. The reply is a peer's text.
  if (!t.refusal.empty()) {
    text += ": refused at " + t.refused_stage + ": " + PeerText(t.refusal);
  } else if (!o.detail.empty()) {
    text += ": " + o.detail;
  }
  return Error(text);
}

}  // namespace

Error Send(const Server& server, const Envelope& envelope, MessageStream& message) {
  curl::EnsureCurlStarted();
  auto url = serverUrl(server);
  if (url.err) return url.err;

  Transfer t{&message};
  if (server.transport == Transport::kImplicitTls) {
    const Outcome o = transfer(server, url.value, CURLUSESSL_ALL, kTlsMechanisms, envelope, t);
    return o.code == CURLE_OK ? Error() : describe(o, t);
  }
  // The login mechanisms are fixed before the connection exists, so STARTTLS is first required;
  // a server that offers no STARTTLS (or refuses EHLO) is then met on a second, plain connection
  // on which no mechanism that reveals the password is allowed. Nothing was sent by then.
  const Outcome first = transfer(server, url.value, CURLUSESSL_ALL, kTlsMechanisms, envelope, t);
  if (first.code == CURLE_OK) return {};
  const bool no_starttls = first.code == CURLE_USE_SSL_FAILED || first.code == CURLE_REMOTE_ACCESS_DENIED;
  if (!no_starttls || t.starttls_sent || t.bytes_read > 0) return describe(first, t);
  Transfer plain{&message};
  const Outcome second = transfer(server, url.value, CURLUSESSL_NONE, kPlainMechanisms, envelope, plain);
  return second.code == CURLE_OK ? Error() : describe(second, plain);
}

}  // namespace platform::smtp
