// Content transfer encodings of mail bodies: quoted-printable for the HTML text, base64 for files.
#pragma once

#include <string>
#include <string_view>

namespace platform::smtp {

// Quoted-printable (RFC 2045) with lines of at most 76 characters. A line break of the text (LF or
// CRLF) becomes a CRLF line break of the body; every other byte decodes back unchanged.
std::string QuotedPrintable(std::string_view text);

// Base64 of `bytes` without line breaks; 57 bytes give one 76-character line.
std::string Base64(std::string_view bytes);

inline constexpr std::size_t kBase64LineBytes = 57;

}  // namespace platform::smtp
