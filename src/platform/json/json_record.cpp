/*
 * Turns JSON text into a parsed value and words the errors for texts and values that do not fit.
 * Parse measures the nesting of the raw text first and only then runs the nlohmann parser, whose
 * exceptions come back as returned errors. The record decoder in the header finds members through
 * FindKey and reports mismatches through the detail functions, handing them a path that is empty
 * for the body itself.
 */
#include "platform/json/json_record.h"

#include "platform/text/peer_text.h"
#include "platform/text/text.h"

namespace platform::json {

namespace {

std::string withArticle(std::string_view kind) {
  if (kind == "null") return "null";
  // Only the first letter decides: "object" gives "an object", "string" gives "a string".
  bool vowel = !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(kind);
}

std::string where(const std::string& path) { return path.empty() ? "the body" : "key \"" + path + "\""; }

// The library's messages start with an internal tag such as "[json.exception.parse_error.101] ".
std::string withoutTag(const char* what) {
  std::string_view s(what);
  if (!s.empty() && s.front() == '[') {
    if (auto end = s.find("] "); end != std::string_view::npos) s.remove_prefix(end + 2);
  }
  return std::string(s);
}

// The deepest nesting of `text` outside string literals, counted up to just past `limit`: a cheap
// pass that lets us refuse a hostile answer before the parser builds anything of it.
std::size_t nestingDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  detail::forEachBracket(text, [&](char c) {
    if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Stops at the first bracket past the limit, so with a limit of 512 the result is never
      // above 513.
      return deepest <= limit;
    }
    // A stray closing bracket must not wrap the unsigned depth below zero; the parser reports it
    // later.
    if (depth > 0) --depth;
    return true;
  });
  return deepest;
}

}  // namespace

Result<nlohmann::json> Parse(std::string_view text) {
  if (auto err = detail::tooDeep(text)) return {{}, err};
  try {
    return {nlohmann::json::parse(text.begin(), text.end()), {}};
  } catch (const nlohmann::json::exception& e) {
    return {{}, detail::notJson(e.what())};
  }
}

std::string_view KindName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "object";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "number";
    // Binary and discarded values end up here.
    default:
      return "value";
  }
}

// `object` must be a JSON object, since it.key() throws on array elements. The result points into
// `object` and is null when no key matches.
const nlohmann::json* FindKey(const nlohmann::json& object, std::string_view key) {
  if (auto it = object.find(key); it != object.end()) return &*it;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (EqualsIgnoringCase(it.key(), key)) return &*it;
  }
  return nullptr;
}

namespace detail {

Error wrongKind(const std::string& path, std::string_view want, const nlohmann::json& got) {
  return Error("json: " + where(path) + " must be " + withArticle(want) + ", not " + withArticle(KindName(got)));
}

Error notIntegral(const std::string& path, const nlohmann::json& got) {
  // Goes by the stored type, so 2.0 is refused just like 1.5.
  return Error("json: " + where(path) + " must be an integer, not " + got.dump());
}

Error outOfRange(const std::string& path, const nlohmann::json& got) {
  return Error("json: " + where(path) + " is out of range: " + got.dump());
}

Error tooDeep(std::string_view text) {
  // Exactly kMaxDepth levels still pass.
  if (nestingDepth(text, kMaxDepth) <= kMaxDepth) return {};
  return Error("json: body is not valid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
}

Error notJson(const char* parserMessage) {
  // The library quotes the token it stopped at, which may be most of a hostile answer.
  return Error("json: body is not valid JSON: " + PeerText(withoutTag(parserMessage)));
}

}  // namespace detail

}  // namespace platform::json
