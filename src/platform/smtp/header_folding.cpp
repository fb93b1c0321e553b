#include "platform/smtp/header_folding.h"

#include <algorithm>

namespace platform::smtp {

std::string FoldHeader(std::string_view name, std::string_view value) {
  std::string text(name);
  text += ": ";
  const std::size_t first = text.size();
  text += value;
  const std::size_t last_word = text.find_last_not_of(' ');

  std::string out;
  std::size_t line_start = 0;
  std::size_t pending = std::string::npos;  // the latest blank the current line could be folded at
  // The blank after the colon is a place to fold too, but only the last resort: when the value's
  // first word leaves the name's line too long and fits on a line of its own ("Content-Type:"
  // followed by a media type of 65 characters).
  if (const std::size_t word_end = std::min(text.find(' ', first), text.size());
      first < text.size() && text[first] != ' ' && word_end > kMaxHeaderLine &&
      1 + word_end - first <= kMaxHeaderLine) {
    pending = first - 1;
  }
  auto foldAt = [&](std::size_t p) {
    out.append(text, line_start, p - line_start);
    out += "\r\n";
    line_start = p;
    pending = std::string::npos;
  };
  for (std::size_t c = first + 1; c < text.size() && c < last_word; ++c) {
    if (text[c] != ' ' || text.find_first_not_of(' ', line_start) >= c) continue;
    if (c - line_start > kMaxHeaderLine && pending != std::string::npos) foldAt(pending);
    if (text.find_first_not_of(' ', line_start) >= c) continue;
    if (c - line_start > kMaxHeaderLine) {
      foldAt(c);
      continue;
    }
    pending = c;
  }
  if (text.size() - line_start > kMaxHeaderLine && pending != std::string::npos) foldAt(pending);
  out.append(text, line_start, std::string::npos);
  out += "\r\n";
  return out;
}

}  // namespace platform::smtp
