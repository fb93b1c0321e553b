#include "platform/xlsx/cell_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/text/byte_lanes.h"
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

// Eight bytes of printable ASCII without "_": the bulk of names, dates and numbers, taken at once.
bool plainBlock(std::uint64_t w) { return !AnyHighByte(w) && !AnyByteBelow(w, 0x20) && !AnyByteIs(w, '_'); }

// `kCount`: whether the text may hold more than a cell does. Each character costs at most its bytes,
// so a text of no more bytes than the limit needs no counting.
template <bool kCount>
bool asIs(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto continuation = [&](std::size_t i) { return (b(i) & 0xC0) == 0x80; };
  std::size_t used = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = b(i);
    std::size_t cost = 1;
    if (c < 0x80) {
      if (i + 8 <= s.size()) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, sizeof w);
        if (plainBlock(w)) {
          i += 8;
          if (kCount && (used += 8) > kCellTextLimit) return false;
          continue;
        }
      }
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      if (c == '_' && escapeAt(s, i)) return false;
      ++i;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (i + 3 > s.size()) return false;
      const unsigned char b1 = b(i + 1), b2 = b(i + 2);
      if (c != 0xE0 && c != 0xED && c != 0xEF) {
        // The common case (CJK among them): any two continuation bytes.
        if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
      } else {
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        if (b1 < lo || b1 > hi || (b2 & 0xC0) != 0x80) return false;
        if (c == 0xEF && b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF)) return false;  // U+FFFE, U+FFFF
      }
      i += 3;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (i + 2 > s.size() || !continuation(i + 1)) return false;
      i += 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (i + 4 > s.size()) return false;
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      if (b(i + 1) < lo || b(i + 1) > hi || !continuation(i + 2) || !continuation(i + 3)) return false;
      i += 4;
      cost = 2;
    } else {
      return false;
    }
    if (kCount && (used += cost) > kCellTextLimit) return false;
  }
  return true;
}

}  // namespace

bool AsIs(std::string_view s) {
  // In step with ForCell below: well-formed UTF-8, no character it replaces or escapes, and within
  // the cell's limit as it counts.
  return s.size() <= kCellTextLimit ? asIs<false>(s) : asIs<true>(s);
}

CellText ForCell(std::string_view given) {
  if (AsIs(given)) return {std::string(given), false};
  return RewriteForCell(given);
}

CellText RewriteForCell(std::string_view given) {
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
