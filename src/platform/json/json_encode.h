// Compact JSON writing: keys in byte order at every level, no blanks between tokens, UTF-8 texts,
// and "<", ">" and "&" written as \u003c, \u003e and \u0026 so a body is safe inside HTML.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace platform::json {

// A JSON value as the rest of the system builds and reads it.
using Value = nlohmann::json;

// Fails (with the reason) only when a text is not valid UTF-8.
Result<std::string> Encode(const nlohmann::json& value);

}  // namespace platform::json
