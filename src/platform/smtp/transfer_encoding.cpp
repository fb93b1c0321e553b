/*
 * Encodes in memory and keeps no state between calls. Quoted-printable breaks its own lines;
 * base64 leaves line breaks to the caller, who can encode a file in pieces as long as each piece
 * but the last is a multiple of 3 bytes, as 57 is.
 */
#include "platform/smtp/transfer_encoding.h"

#include "platform/text/text.h"

namespace platform::smtp {
namespace {

constexpr std::size_t kMaxQpText = 75;  // leaves room for the "=" of a soft line break

bool lineEndsAt(std::string_view s, std::size_t i) {
  return i >= s.size() || s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n');
}

}  // namespace

std::string QuotedPrintable(std::string_view text) {
  std::string out, line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      out += line;
      out += "\r\n";
      line.clear();
      continue;
    }
    std::string piece;
    const bool blank = c == ' ' || c == '\t';
    // A blank before a line break or the end of the text is escaped, since mail transport may
    // strip it: "a \n" becomes "a=20" and CRLF. A lone CR is escaped as "=0D".
    if ((c >= 33 && c <= 126 && c != '=') || (blank && !lineEndsAt(text, i + 1))) {
      piece = static_cast<char>(c);
    } else {
      piece = "=" + HexEncode(std::string_view(reinterpret_cast<const char*>(&c), 1), HexCase::kUpper);
    }
    // Breaks before the piece, so an escape is never split: 74 characters plus "=3D" would make
    // 77, so the line ends at 74 plus "=".
    if (line.size() + piece.size() > kMaxQpText) {
      out += line;
      out += "=\r\n";
      line.clear();
    }
    line += piece;
  }
  out += line;
  return out;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes remain, padded with zero bits: "M" (0x4D) gives indexes 19 and 16, hence
  // "TQ==".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace platform::smtp
