/*
 * Spells header text as Q-encoded words. QEncodeWords walks the value one UTF-8 character at a
 * time: charLength finds its extent, encodeChar spells it, and the result joins the current word
 * or starts the next. JoinWords then sets the words side by side.
 */
#include "platform/smtp/encoded_words.h"

#include <algorithm>

#include "platform/text/text.h"

namespace platform::smtp {
namespace {

constexpr std::string_view kPrefix = "=?UTF-8?q?";
constexpr std::string_view kSuffix = "?=";
// 10 + 2 = 12 characters, so a word of 75 has room for 63 of encoded text.
constexpr std::size_t kFrame = kPrefix.size() + kSuffix.size();

// Letters, digits and these signs may stand for themselves in every place an encoded word may be
// (RFC 2047 section 5), also inside a quoted parameter value.
bool isLiteral(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
         c == '+' || c == '-' || c == '/';
}

// Length in bytes of the UTF-8 character starting at `s[i]`; a stray byte counts as one.
std::size_t charLength(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A character cut off by the end of the text is taken byte by byte, and the loop below stays
  // inside `s`.
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

std::string encodeChar(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == ' ') {
      // As "_" means a blank here, a real underscore is not literal and becomes "=5F".
      out += '_';
    } else if (isLiteral(c)) {
      out += static_cast<char>(c);
    } else {
      out += '=';
      out += HexEncode(std::string_view(reinterpret_cast<const char*>(&c), 1), HexCase::kUpper);
    }
  }
  return out;
}

}  // namespace

bool NeedsEncoding(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c != '\t' && (c < 0x20 || c > 0x7E);
  });
}

std::vector<std::string> QEncodeWords(std::string_view value, std::size_t first_max, std::size_t max) {
  std::vector<std::string> words;
  std::string text;
  auto flush = [&] {
    words.push_back(std::string(kPrefix) + text + std::string(kSuffix));
    text.clear();
  };
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t n = charLength(value, i);
    const std::string piece = encodeChar(value.substr(i, n));
    const std::size_t limit = words.empty() ? first_max : max;
    // With 60 characters held, "=C3=A9" would make 12 + 60 + 6 = 78, over a limit of 75, so a new
    // word starts. The check for empty text prevents a word with nothing in it.
    if (!text.empty() && kFrame + text.size() + piece.size() > limit) flush();
    text += piece;
    i += n;
  }
  if (!text.empty()) flush();
  return words;
}

std::string JoinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    // Decoders drop blanks between adjacent encoded words; the value's own blanks survive because
    // they travel as "_" inside a word.
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

}  // namespace platform::smtp
