// Connection strings in the deployments' form:
//   [user[:password]@][tcp(host:port) | unix(/path/to/socket)]/dbname[?param=value&...]
// The last "/" of the text separates the database name, so a password may hold "/", "@" or ":",
// while parameter values must be percent-encoded (loc=Asia%2FShanghai). Error texts never carry
// the password, nor the connection string itself: no part of the text before its last "@" (and, in a
// text without "@", no part of it at all) ever appears in one.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform::mysql {

// tls: "true" encrypts and verifies the server against the system roots (or SSL_CERT_FILE);
// "skip-verify" encrypts without verifying; "preferred" encrypts when the server offers it, without
// verifying; "false" (or no tls parameter) does not encrypt. Any other value is refused.
enum class Tls { Off, Verify, SkipVerify, Preferred };

struct Dsn {
  std::string user;
  std::string password;
  std::string net = "tcp";         // "tcp" or "unix"
  std::string host = "127.0.0.1";  // tcp only; IPv6 without brackets
  unsigned port = 3306;            // tcp only
  std::string socket;              // unix only; default /tmp/mysql.sock
  std::string db_name;
  // Parameters. Unknown ones are ignored.
  std::vector<std::string> charsets;  // charset=utf8mb4,utf8: the first the server accepts; empty = utf8mb4
  std::string loc = "UTC";            // loc: "Local", "UTC" or a zone name, percent-decoded
  bool parse_time = false;            // parseTime
  Tls tls = Tls::Off;
  // 0 (absent, or written as 0) takes the default of time_limits.h.
  std::chrono::milliseconds timeout{0};  // connecting, handshake included
  std::chrono::milliseconds read_timeout{0};
  std::chrono::milliseconds write_timeout{0};
};

Result<Dsn> ParseDsn(std::string_view text);

// Go-style durations as the parameters write them: "30s", "1m30s", "500ms", "1.5h", "0".
Result<std::chrono::milliseconds> ParseDuration(std::string_view text);

}  // namespace platform::mysql
