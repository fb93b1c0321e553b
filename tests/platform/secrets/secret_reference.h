// The slow, plain search the secret matcher is held against (by its tests and its fuzz target): every
// value tried at every position, each byte in every form it may take (raw, "+" for a blank, a JSON
// escape, percent-encoded in either hex case).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secrets/secret_matcher.h"
#include "platform/text/encoding.h"

namespace secret_reference {

using platform::secrets::Span;

inline bool escapable(char c) { return c == '"' || c == '\\' || c == '/'; }

// Every end of a spelling of `value` that starts at `at`. The positions a prefix of the value can
// reach are kept as a set, so that many spellings of the same prefix (a run of backslashes, each raw
// or escaped) cost one step each, not one path each.
inline void spellingEnds(std::string_view text, std::size_t at, std::string_view value,
                         std::vector<std::size_t>& ends) {
  // Most positions begin no form of the first byte: they are left before anything is allocated, which
  // keeps the tests that hold many texts against this search quick under the sanitizers.
  if (value.empty() || at >= text.size()) return;
  const char first = text[at];
  if (first != value[0] && first != '+' && first != '\\' && first != '%') return;
  std::vector<std::size_t> reached{at}, next;
  for (const char c : value) {
    next.clear();
    for (std::size_t k = 0; k < reached.size(); ++k) {
      const std::size_t p = reached[k];
      if (p < text.size() && (text[p] == c || (c == ' ' && text[p] == '+'))) next.push_back(p + 1);
      if (p + 1 < text.size() && text[p] == '\\' && text[p + 1] == c && escapable(c)) next.push_back(p + 2);
      if (p + 2 < text.size() && text[p] == '%' && platform::HexValue(text[p + 1]) >= 0 &&
          platform::HexValue(text[p + 2]) >= 0 &&
          static_cast<char>(platform::HexValue(text[p + 1]) * 16 + platform::HexValue(text[p + 2])) == c)
        next.push_back(p + 3);
    }
    if (next.size() > 1) {
      std::sort(next.begin(), next.end());
      next.erase(std::unique(next.begin(), next.end()), next.end());
    }
    std::swap(reached, next);
    if (reached.empty()) return;
  }
  ends.insert(ends.end(), reached.begin(), reached.end());
}

inline std::vector<Span> reference(std::string_view text, const std::vector<std::string>& values) {
  std::vector<Span> spans;
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const auto& v : values) {
      std::vector<std::size_t> ends;
      spellingEnds(text, at, v, ends);
      for (std::size_t e : ends) {
        if (!spans.empty() && at <= spans.back().end) {
          spans.back().end = std::max(spans.back().end, e);
        } else {
          spans.push_back({at, e});
        }
      }
    }
  }
  return spans;
}

}  // namespace secret_reference
