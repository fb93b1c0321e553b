/*
 * Turns a field's annotation text into flags and key(value) entries. The text is cut at
 * semicolons, and each trimmed piece is tried first as a whole flag, then as a key with one
 * bracketed value. Keys are lower-cased before the lookup, so both key lists must stay in lower
 * case.
 */
#include "tovrel_tools/orm/struct_tag.h"

#include <array>
#include <cctype>

#include "tovrel_tools/orm/debug_log.h"
#include "tovrel_tools/orm/naming.h"

namespace tovrel_tools::orm {
namespace {

constexpr std::array<std::string_view, 8> kFlagKeys = {"-",  "null", "index",    "unique",
                                                       "pk", "auto", "auto_now", "auto_now_add"};
constexpr std::array<std::string_view, 12> kValueKeys = {"size",     "column",    "default",     "rel",
                                                         "reverse",  "rel_table", "rel_through", "digits",
                                                         "decimals", "on_delete", "type",        "description"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& keys, std::string_view k) {
  for (auto key : keys)
    if (key == k) return true;
  return false;
}

// The casts matter: std::isspace is undefined for a negative char, such as a UTF-8 byte where char
// is signed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

StructTag parseStructTag(std::string_view text) {
  StructTag tag;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trim(text.substr(start, end - start));
    // Advances before any continue below; after the last piece it is size() + 1, which ends the
    // loop.
    start = end + 1;
    if (piece.empty()) continue;
    const std::string lower = lowerString(piece);
    if (contains(kFlagKeys, lower)) {
      tag.flags.insert(lower);
      continue;
    }
    const size_t open = piece.find('(');
    const size_t close = piece.find(')');
    // The first closing bracket must come last, so "default(a(b))" fails here, and open < close
    // keeps the value's length from wrapping.
    if (open != std::string_view::npos && open > 0 && close == piece.size() - 1) {
      const std::string key = lowerString(piece.substr(0, open));
      if (contains(kValueKeys, key)) tag.values[key] = std::string(piece.substr(open + 1, close - open - 1));
      continue;
    }
    DebugLog("unsupport orm tag " + std::string(piece));
  }
  return tag;
}

}  // namespace tovrel_tools::orm
