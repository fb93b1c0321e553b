#include "platform/xlsx/cell_text.h"

#include <algorithm>

#include "platform/text/peer_text.h"

namespace platform::xlsx {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEscapedUnderscore = "_x005F_";

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "_xHHHH_" at `i`: the form in which the format writes a character, so readers turn it into one.
bool escapeAt(std::string_view s, std::size_t i) {
  return i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' &&
         std::all_of(s.begin() + i + 2, s.begin() + i + 6, hexDigit) && s[i + 6] == '_';
}

// Nothing to change: printable ASCII without "_" (the common case of names, dates and numbers).
bool plain(std::string_view s) {
  return s.size() <= kCellTextLimit && std::all_of(s.begin(), s.end(), [](char ch) {
           const auto c = static_cast<unsigned char>(ch);
           return c >= 0x20 && c < 0x7F && c != '_';
         });
}

}  // namespace

CellText ForCell(std::string_view given) {
  if (plain(given)) return {std::string(given), false};
  const std::string valid = ValidUtf8(given);
  const std::string_view s = valid;
  CellText out;
  out.text.reserve(std::min(s.size(), 4 * kCellTextLimit));
  // Each character's cost is the larger of what the library counts (characters written: seven for
  // an escaped "_") and what spreadsheet programs count (two for a character past U+FFFF).
  std::size_t used = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;  // well-formed by now
    std::string_view ch = s.substr(i, n);
    std::size_t cost = n == 4 ? 2 : 1;
    if (n == 1 && lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') {
      ch = kReplacement;
    } else if (ch == "\xEF\xBF\xBE" || ch == "\xEF\xBF\xBF") {
      ch = kReplacement;
    } else if (escapeAt(s, i)) {
      ch = kEscapedUnderscore;
      cost = kEscapedUnderscore.size();
    }
    if (used + cost > kCellTextLimit) {
      out.cut = true;
      break;
    }
    used += cost;
    out.text += ch;
    i += n;
  }
  return out;
}

}  // namespace platform::xlsx
