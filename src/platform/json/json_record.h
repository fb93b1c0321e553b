// Strict decoding of JSON objects into plain records. A record declares its JSON keys once, next to
// its struct, as an ADL-found function:
//
//   constexpr auto JsonFields(const Reply*) {
//     return platform::json::Fields(platform::json::Key("code", &Reply::Code), ...);
//   }
//
// Keys match without regard to ASCII letter case (an exact match wins), unknown keys are ignored,
// null leaves a field as it is, and a value of the wrong JSON type is an error that names its path.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/base/type_traits.h"
#include "platform/error.h"

namespace platform::json {

template <class R, class M>
struct KeyBinding {
  std::string_view key;
  M R::*member;
};

template <class R, class M>
constexpr KeyBinding<R, M> Key(std::string_view key, M R::*member) {
  return {key, member};
}

template <class... B>
constexpr std::tuple<B...> Fields(B... bindings) {
  return {bindings...};
}

// A record type is one whose JsonFields(const R*) is found by argument-dependent lookup.
template <class R>
concept Record = requires(const R* r) {
  JsonFields(r);
};

// The deepest nesting of arrays and objects a parsed value may have. No answer of a peer we talk to
// comes near it; a deeper text is refused before it is parsed, so that no walk over a parsed value
// (dump, comparison, our own filters) can run out of stack.
inline constexpr std::size_t kMaxDepth = 512;

// Parses `text` as exactly one JSON value (no trailing content), nested at most kMaxDepth deep;
// the error says where it broke and quotes at most a bounded piece of the text.
Result<nlohmann::json> Parse(std::string_view text);

// The JSON kind of a value as the error texts name it: "string", "number", "object", ...
std::string_view KindName(const nlohmann::json& v);

// The member of `object` for `key`: the exact key, else the first key equal ignoring ASCII case.
const nlohmann::json* FindKey(const nlohmann::json& object, std::string_view key);

namespace detail {

Error wrongKind(const std::string& path, std::string_view want, const nlohmann::json& got);
Error notIntegral(const std::string& path, const nlohmann::json& got);
Error outOfRange(const std::string& path, const nlohmann::json& got);

// What Parse refuses before parsing: a text nested deeper than kMaxDepth (an empty error when not).
Error tooDeep(std::string_view text);
// The error for a text the parser stopped on, from the parser's message.
Error notJson(const char* parserMessage);

// Calls `onBracket(c)` for each '[', '{', ']' and '}' of `text` outside string literals, in order,
// until it returns false: the cheap passes over an answer made before it is parsed.
template <class OnBracket>
void forEachBracket(std::string_view text, OnBracket onBracket) {
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if ((c == '[' || c == '{' || c == ']' || c == '}') && !onBracket(c)) {
      return;
    }
  }
}

using platform::IsVector;

// `J` is `const nlohmann::json` when decoding from a value the caller keeps, `nlohmann::json` when
// the parsed value is ours: its texts are then moved into the record instead of copied, so that a
// large answer is not held twice.
template <class J, class T>
Error decodeValue(J& v, T& out, const std::string& path);

template <class J>
J* findKey(J& object, std::string_view key) {
  return const_cast<J*>(FindKey(object, key));
}

template <class J, class I>
Error decodeInteger(J& v, I& out, const std::string& path) {
  if (!v.is_number()) return wrongKind(path, "number", v);
  if (v.is_number_float()) return notIntegral(path, v);
  if (v.is_number_unsigned()) {
    auto u = v.template get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return outOfRange(path, v);
    out = static_cast<I>(u);
    return {};
  }
  auto s = v.template get<std::int64_t>();
  if (s < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
      s > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
    return outOfRange(path, v);
  out = static_cast<I>(s);
  return {};
}

template <class J, class R>
Error decodeRecord(J& v, R& out, const std::string& path) {
  if (!v.is_object()) return wrongKind(path, "object", v);
  Error err;
  std::apply(
      [&](const auto&... binding) {
        auto one = [&](const auto& b) {
          if (err) return;
          J* member = findKey(v, b.key);
          if (member == nullptr) return;
          err = decodeValue(*member, out.*(b.member),
                            path.empty() ? std::string(b.key) : path + "." + std::string(b.key));
        };
        (one(binding), ...);
      },
      JsonFields(static_cast<const R*>(nullptr)));
  return err;
}

template <class J, class T>
Error decodeValue(J& v, T& out, const std::string& path) {
  if (v.is_null()) return {};  // null carries no value: the field keeps what it had
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return wrongKind(path, "string", v);
    if constexpr (std::is_const_v<J>) {
      out = v.template get_ref<const std::string&>();
    } else {
      out = std::move(v.template get_ref<std::string&>());
    }
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return wrongKind(path, "boolean", v);
    out = v.template get<bool>();
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    return decodeInteger(v, out, path);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return wrongKind(path, "number", v);
    out = v.template get<T>();
    return {};
  } else if constexpr (IsVector<T>::value) {
    if (!v.is_array()) return wrongKind(path, "array", v);
    T items(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (Error err = decodeValue(v[i], items[i], path + "[" + std::to_string(i) + "]")) return err;
    }
    out = std::move(items);
    return {};
  } else {
    static_assert(Record<T>, "a JSON field must be a text, number, boolean, list or record");
    return decodeRecord(v, out, path);
  }
}

}  // namespace detail

// Fills `out` from a parsed JSON object; fields whose keys are absent keep their values.
template <Record R>
Error DecodeInto(const nlohmann::json& value, R& out) {
  return detail::decodeRecord(value, out, "");
}

// Decodes a whole body: one JSON object for a record of type R. The parsed value is the decoder's
// own, so its texts move into the record rather than being copied (a record's keys are distinct
// ignoring case, so no text is wanted twice).
template <Record R>
Result<R> Decode(std::string_view body) {
  auto parsed = Parse(body);
  if (parsed.err) return {{}, parsed.err};
  R record;
  if (auto err = detail::decodeRecord(parsed.value, record, "")) return {{}, err};
  return {std::move(record), {}};
}

}  // namespace platform::json
