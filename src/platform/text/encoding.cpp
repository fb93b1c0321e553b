/*
 * Writes bytes as hexadecimal or percent-encoded text and reads single hexadecimal digits back;
 * percent-encoding builds its escapes with the hexadecimal encoder.
 */
#include "platform/text/encoding.h"

namespace platform {

std::string HexEncode(std::string_view bytes, HexCase letters) {
  const char* digits = letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Read as unsigned char: a negative char would make b >> 4 a negative index. Byte 0xE9 takes
  // digits 14 and 9, giving "e9".
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentEncode(std::string_view text, std::string_view bare) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || bare.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += HexEncode(std::string_view(&c, 1), HexCase::kUpper);
    }
  }
  return out;
}

}  // namespace platform
