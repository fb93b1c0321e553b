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
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/type_traits.h"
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
concept Record = requires(const R* r) { JsonFields(r); };

// Parses `text` as exactly one JSON value (no trailing content); the error says where it broke.
Result<nlohmann::json> Parse(std::string_view text);

// The JSON kind of a value as the error texts name it: "string", "number", "object", ...
std::string_view KindName(const nlohmann::json& v);

// The member of `object` for `key`: the exact key, else the first key equal ignoring ASCII case.
const nlohmann::json* FindKey(const nlohmann::json& object, std::string_view key);

namespace detail {

Error wrongKind(const std::string& path, std::string_view want, const nlohmann::json& got);
Error notIntegral(const std::string& path, const nlohmann::json& got);
Error outOfRange(const std::string& path, const nlohmann::json& got);

using platform::IsVector;

template <class T>
Error decodeValue(const nlohmann::json& v, T& out, const std::string& path);

template <class I>
Error decodeInteger(const nlohmann::json& v, I& out, const std::string& path) {
  if (!v.is_number()) return wrongKind(path, "number", v);
  if (v.is_number_float()) return notIntegral(path, v);
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return outOfRange(path, v);
    out = static_cast<I>(u);
    return {};
  }
  auto s = v.get<std::int64_t>();
  if (s < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
      s > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
    return outOfRange(path, v);
  out = static_cast<I>(s);
  return {};
}

template <class R>
Error decodeRecord(const nlohmann::json& v, R& out, const std::string& path) {
  if (!v.is_object()) return wrongKind(path, "object", v);
  Error err;
  std::apply(
      [&](const auto&... binding) {
        auto one = [&](const auto& b) {
          if (err) return;
          const nlohmann::json* member = FindKey(v, b.key);
          if (member == nullptr) return;
          err = decodeValue(*member, out.*(b.member), path.empty() ? std::string(b.key)
                                                                   : path + "." + std::string(b.key));
        };
        (one(binding), ...);
      },
      JsonFields(static_cast<const R*>(nullptr)));
  return err;
}

template <class T>
Error decodeValue(const nlohmann::json& v, T& out, const std::string& path) {
  if (v.is_null()) return {};  // null carries no value: the field keeps what it had
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return wrongKind(path, "string", v);
    out = v.get_ref<const std::string&>();
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return wrongKind(path, "boolean", v);
    out = v.get<bool>();
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    return decodeInteger(v, out, path);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return wrongKind(path, "number", v);
    out = v.get<T>();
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

// Decodes a whole body: one JSON object for a record of type R.
template <Record R>
Result<R> Decode(std::string_view body) {
  Result<R> r;
  auto parsed = Parse(body);
  if (parsed.err) {
    r.err = parsed.err;
    return r;
  }
  r.err = DecodeInto(parsed.value, r.value);
  return r;
}

}  // namespace platform::json
