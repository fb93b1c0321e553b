#include "platform/json/json_encode.h"

namespace platform::json {

Result<std::string> Encode(const nlohmann::json& value) {
  Result<std::string> r;
  std::string compact;
  try {
    // nlohmann::json keeps object members in a std::map, so keys already come out in byte order.
    // A text that is not UTF-8 (a peer's stray byte in an error text) gets U+FFFD for each bad
    // byte instead of failing the whole document; valid text is written byte for byte as before.
    compact = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception& e) {
    r.err = Error(std::string("json: cannot encode: ") + e.what());
    return r;
  }
  // Outside strings compact JSON never holds these three characters, so replacing them everywhere
  // only touches text contents.
  r.value.reserve(compact.size());
  for (char c : compact) {
    switch (c) {
      case '<': r.value += "\\u003c"; break;
      case '>': r.value += "\\u003e"; break;
      case '&': r.value += "\\u0026"; break;
      default: r.value += c;
    }
  }
  return r;
}

}  // namespace platform::json
