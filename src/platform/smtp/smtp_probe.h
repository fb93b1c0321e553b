// A look at an SMTP server without sending anything: connect, greet, secure the connection (STARTTLS
// or implicit TLS, as the server's transport says) with the certificate verified, NOOP and QUIT. No
// login is attempted, so no credential crosses the connection.
#pragma once

#include "platform/error.h"
#include "platform/smtp/smtp_client.h"

namespace platform::smtp {

// Empty when the server answered over TLS with a certificate valid for its host name. STARTTLS is
// required here, unlike Send, which falls back to a plain connection: the check is that TLS holds.
Error Probe(const Server& server);

// Probe, and a login with the server's user and password over that TLS connection (still nothing
// sent): empty when the server accepted the login. A server that offers no login is an error too.
Error LoginProbe(const Server& server);

}  // namespace platform::smtp
