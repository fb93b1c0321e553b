#include "platform/text/peer_text.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0 when there is none.
std::size_t sequenceLength(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range allowed for the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (!continuation(b(i))) return 0;
  }
  return n;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = sequenceLength(text);
    if (n == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    out.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

std::string Bounded(std::string_view text, std::size_t limit) { return Bounded(text, limit, text.size()); }

std::string Bounded(std::string_view text, std::size_t limit, std::size_t whole) {
  if (text.size() <= limit && whole <= text.size()) return std::string(text);
  std::size_t cut = std::min(limit, text.size());
  // Step back over continuation bytes so that no sequence is split; a text that is not UTF-8 at
  // all is cut after at most three steps.
  if (cut < text.size()) {
    for (int steps = 0; cut > 0 && steps < 3 && continuation(static_cast<unsigned char>(text[cut])); ++steps) --cut;
    if (continuation(static_cast<unsigned char>(text[cut]))) cut = limit;
  }
  return std::string(text.substr(0, cut)) + "… (" + std::to_string(whole) + " bytes)";
}

std::string PeerText(std::string_view text) { return Bounded(ValidUtf8(text), kPeerTextLimit); }

}  // namespace platform
