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

inline void spellingEnds(std::string_view text, std::size_t at, std::string_view rest, std::vector<std::size_t>& ends) {
  if (rest.empty()) {
    ends.push_back(at);
    return;
  }
  const char c = rest.front();
  if (at < text.size() && (text[at] == c || (c == ' ' && text[at] == '+')))
    spellingEnds(text, at + 1, rest.substr(1), ends);
  if (at + 1 < text.size() && text[at] == '\\' && text[at + 1] == c && escapable(c))
    spellingEnds(text, at + 2, rest.substr(1), ends);
  if (at + 2 < text.size() && text[at] == '%' && platform::HexValue(text[at + 1]) >= 0 &&
      platform::HexValue(text[at + 2]) >= 0 &&
      static_cast<char>(platform::HexValue(text[at + 1]) * 16 + platform::HexValue(text[at + 2])) == c)
    spellingEnds(text, at + 3, rest.substr(1), ends);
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
