// HTTP/HTTPS clients over libcurl. Certificates are always verified, against the system's trusted
// roots or the bundle named by SSL_CERT_FILE (and folder SSL_CERT_DIR) when set. Redirects are not
// followed and the status is never examined: whatever response arrives is returned.
#pragma once

#include "platform/httpclient/http_exchange.h"

namespace platform::httpclient {

// The process-wide client: connections (and DNS answers, TLS sessions) are kept in one cache and
// reused by every caller; it asks for gzip-compressed responses and returns them decoded.
// Safe for concurrent use: each call has its own transfer, the cache has its own locks.
Response SharedExchange(const Request& request);

// A client made for this one exchange: its own connection, closed afterwards; no compression asked.
Response FreshExchange(const Request& request);

}  // namespace platform::httpclient
