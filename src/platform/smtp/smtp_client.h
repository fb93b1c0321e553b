// Hands one composed message to an SMTP server over a fresh connection (libcurl), following the
// mailbox's transport rule. A password only ever crosses a TLS connection; without TLS the only
// login allowed is CRAM-MD5, which does not reveal it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/smtp/mail_message.h"

namespace platform::smtp {

enum class Transport {
  kStartTlsWhenOffered,  // plain connection, upgraded with STARTTLS when the server offers it
  kImplicitTls,          // TLS from the first byte
};

struct Server {
  std::string host;  // host name, or "host:port" overriding `port`
  int port = 0;
  Transport transport = Transport::kImplicitTls;
  std::string user;      // login name; empty means no login
  std::string password;  // never written anywhere
  std::chrono::milliseconds connect_limit{10'000};
  std::chrono::milliseconds dialogue_limit{60'000};  // the whole exchange, connection included
};

struct Envelope {
  std::string from;             // MAIL FROM address
  std::vector<std::string> to;  // RCPT TO addresses, each once
};

// Connects, greets as localhost, secures and logs in as `server` says, sends `message` and quits.
// The server certificate is verified against the host name, with the system's roots or the file
// named by SSL_CERT_FILE. The error text never holds the password.
Error Send(const Server& server, const Envelope& envelope, MessageStream& message);

}  // namespace platform::smtp
