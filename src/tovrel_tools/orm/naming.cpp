#include "tovrel_tools/orm/naming.h"

#include "platform/text/text.h"

namespace tovrel_tools::orm {
namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
char Lower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string snakeString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  bool seen_other = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i > 0 && IsUpper(c) && seen_other) out += '_';
    if (c != '_') seen_other = true;
    out += Lower(c);
  }
  return out;
}

std::string snakeStringWithAcronym(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i > 0 && IsUpper(c)) {
      const bool before = IsLower(s[i - 1]);
      const bool after = i + 1 < s.size() && IsLower(s[i + 1]);
      if (before || after) out += '_';
    }
    out += Lower(c);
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
    out += (up && IsLower(c)) ? static_cast<char>(c - 'a' + 'A') : c;
    up = false;
  }
  return out;
}

std::string lowerString(std::string_view s) { return platform::AsciiLower(s); }

}  // namespace tovrel_tools::orm
