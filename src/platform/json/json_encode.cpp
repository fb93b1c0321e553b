#include "platform/json/json_encode.h"

namespace platform::json {

Result<std::string> Encode(const nlohmann::json& value) {
  std::string compact;
  try {
    // nlohmann::json keeps object members in a std::map, so keys already come out in byte order.
    // A text that is not UTF-8 (a peer's stray byte in an error text) gets U+FFFD for each bad
    // byte instead of failing the whole document; valid text is written byte for byte as before.
    compact = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception& e) {
    return {{}, Error(std::string("json: cannot encode: ") + e.what())};
  }
  // Outside strings compact JSON never holds these three characters, so replacing them everywhere
  // only touches text contents.
  std::string escaped;
  escaped.reserve(compact.size());
  for (char c : compact) {
    switch (c) {
      case '<':
        escaped += "\\u003c";
        break;
      case '>':
        escaped += "\\u003e";
        break;
      case '&':
        escaped += "\\u0026";
        break;
      default:
        escaped += c;
    }
  }
  return {std::move(escaped), {}};
}

}  // namespace platform::json
