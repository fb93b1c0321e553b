#include "tovrel_tools/http/secret_param_filter.h"

#include <cctype>

#include "platform/secrets/secrets.h"

namespace tovrel_tools::http {

namespace {

bool keyChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == '%' || c == '+' || c == '*' || c == '~' ||
         u >= 0x80;
}

bool valueEnd(char c) {
  // Not the apostrophe: it may be part of a value, and everything up to the next pair goes.
  return c == '&' || c == '#' || c == '"' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>';
}

// Length of the secret key followed by "=" that starts at text[i], or 0.
std::size_t secretKeyAt(std::string_view text, std::size_t i) {
  if (i > 0 && keyChar(text[i - 1])) return 0;
  for (std::string_view key : kSecretParams) {
    if (text.size() - i < key.size() + 1 || text[i + key.size()] != '=') continue;
    bool same = true;
    for (std::size_t k = 0; k < key.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(text[i + k])) == key[k];
    if (same) return key.size() + 1;
  }
  return 0;
}

}  // namespace

std::string WithoutSecretParams(std::string_view raw) {
  // Registered values are masked whole first: a value may hold a sign that ends a pair below, and
  // what followed that sign would otherwise be left behind, no longer whole for the last scrub.
  const std::string scrubbed = platform::secrets::Scrub(raw);
  const std::string_view text = scrubbed;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t key = secretKeyAt(text, i);
    if (key == 0) {
      out += text[i++];
      continue;
    }
    std::size_t end = i + key;
    while (end < text.size() && !valueEnd(text[end])) ++end;
    if (end < text.size() && text[end] == '&') {
      ++end;  // the joint to the next pair goes with the removed one
    } else if (!out.empty() && out.back() == '&') {
      out.pop_back();  // last pair: drop the joint before it
    } else if (!out.empty() && out.back() == '?') {
      out.pop_back();  // the only pair of a query: no empty "?" left behind
    }
    i = end;
  }
  return out;
}

}  // namespace tovrel_tools::http
