/*
 * Byte-wise ASCII name conversions, each building a new string in one pass with no state kept
 * between calls.
 */
#include "tovrel_tools/orm/naming.h"

#include "platform/text/text.h"

namespace tovrel_tools::orm {
namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
char lower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string snakeString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  bool seen_other = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Tested before seen_other is updated, so leading underscores bring no extra one: "_Abc" gives
    // "_abc", while "UserID" gives "user_i_d".
    if (i > 0 && isUpper(c) && seen_other) out += '_';
    if (c != '_') seen_other = true;
    out += lower(c);
  }
  return out;
}

std::string snakeStringWithAcronym(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i > 0 && isUpper(c)) {
      // A run of capitals stays together, and its last capital splits off only when a small letter
      // follows: "HTTPServer" gives "http_server", "UserID" gives "user_id".
      const bool before = isLower(s[i - 1]);
      const bool after = i + 1 < s.size() && isLower(s[i + 1]);
      if (before || after) out += '_';
    }
    out += lower(c);
  }
  return out;
}

std::string camelString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool up = true;
  for (char c : s) {
    if (c == '_') {
      up = true;
      continue;
    }
    // Underscores are dropped and only raise the next byte, so "a__b" gives "AB".
    out += (up && isLower(c)) ? static_cast<char>(c - 'a' + 'A') : c;
    up = false;
  }
  return out;
}

std::string lowerString(std::string_view s) { return platform::AsciiLower(s); }

}  // namespace tovrel_tools::orm
