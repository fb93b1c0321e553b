// Compact JSON writing: keys in byte order at every level, no blanks between tokens, UTF-8 texts,
// and "<", ">" and "&" written as \u003c, \u003e and \u0026 so a body is safe inside HTML.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/error.h"

namespace platform::json {

// A JSON value as the rest of the system builds and reads it.
using Value = nlohmann::json;

// Texts that are not valid UTF-8 are written with U+FFFD in place of each bad byte, so no text makes
// the encoding fail; the error is kept for a failure of the library itself.
Result<std::string> Encode(const nlohmann::json& value);

}  // namespace platform::json
