// application/x-www-form-urlencoded text: the form bodies and query values sent to the provider.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tovrel_tools::http {

// Keys in ascending byte order (std::string's ordering compares bytes as unsigned).
using Form = std::map<std::string, std::string>;

// Percent-escapes everything but letters, digits and "-", "_", ".", "~"; a blank becomes "+".
std::string QueryEscape(std::string_view s);

// key=value pairs, both sides escaped, in key order, joined by "&".
std::string EncodeForm(const Form& form);

}  // namespace tovrel_tools::http
