// The options of the operator commands, written "--name value" or "--name=value" alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace entry {

// When args[i] is the option `name` with its value, moves `i` onto the last word used and returns
// the value; otherwise nullopt and `i` unchanged ("--count" as the last word has no value).
std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& i, std::string_view name);

// A whole decimal number from `low` to `high`; nullopt for anything else.
std::optional<int> NumberIn(std::string_view text, int low, int high);

}  // namespace entry
