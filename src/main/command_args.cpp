/*
 * Reads options and bounded whole numbers from a command's words, for callers that walk them by
 * index.
 */
#include "main/command_args.h"

#include <charconv>

namespace entry {

std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& i, std::string_view name) {
  const std::string_view word = args[i];
  if (word == name && i + 1 < args.size()) return args[++i];
  // "--limit=" gives an empty value; "--limits=5" fails the "=" test.
  if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
    return std::string(word.substr(name.size() + 1));
  }
  return std::nullopt;
}

std::optional<int> NumberIn(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12x" stops short of the end and fails; from_chars also refuses a leading "+" or blank.
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace entry
