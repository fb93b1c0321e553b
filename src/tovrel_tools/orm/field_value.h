// Reading a raw value into a variable of any supported type (`setFieldValue`) and turning a field's
// value into the raw value sent to the database (`collectFieldValue`, without the per-field rules
// that need the field's descriptor). Both are resolved at compile time per value type.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "tovrel_tools/orm/value.h"

namespace tovrel_tools::orm {

// Records declared with ORM_MODEL (model_decl.h) find their declaration through this call.
struct ModelDecl;
template <class T>
concept DeclaredRecord = requires(const T* p) {
  { OrmDeclare(p) } -> std::same_as<const ModelDecl&>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
concept SignedInt = std::signed_integral<T> && !std::same_as<T, bool>;
template <class T>
concept UnsignedInt = std::unsigned_integral<T> && !std::same_as<T, bool>;

namespace detail {

// The nullable wrappers read a value as strictly as the MySQL client does; false leaves them unchanged.
bool ReadNullable(NullInt64& t, const Value& v);
bool ReadNullable(NullFloat64& t, const Value& v);
bool ReadNullable(NullBool& t, const Value& v);
bool ReadNullable(NullString& t, const Value& v);
// Text of 19 or more characters as a date and time, of 10 to 18 as a date; false leaves `t` as it was.
bool ReadTimeText(const std::string& s, Time& t);

}  // namespace detail

template <class T>
void setFieldValue(T& target, const Value& v) {
  if constexpr (std::same_as<T, bool>) {
    if (IsNull(v))
      target = false;
    else if (auto b = std::get_if<bool>(&v))
      target = *b;
    else
      target = StrToBool(ToStr(v));
  } else if constexpr (SignedInt<T>) {
    if (IsNull(v))
      target = 0;
    else if (auto i = std::get_if<int64_t>(&v))
      target = static_cast<T>(*i);
    else if (auto u = std::get_if<uint64_t>(&v))
      target = static_cast<T>(*u);
    else
      target = static_cast<T>(StrToInt64(ToStr(v)));
  } else if constexpr (UnsignedInt<T>) {
    if (IsNull(v))
      target = 0;
    else if (auto i = std::get_if<int64_t>(&v))
      target = static_cast<T>(*i);
    else if (auto u = std::get_if<uint64_t>(&v))
      target = static_cast<T>(*u);
    else
      target = static_cast<T>(StrToUint64(ToStr(v)));
  } else if constexpr (std::floating_point<T>) {
    if (IsNull(v))
      target = 0;
    else if (auto d = std::get_if<double>(&v))
      target = static_cast<T>(*d);
    else
      target = static_cast<T>(StrToFloat64(ToStr(v)));
  } else if constexpr (std::same_as<T, std::string>) {
    if (IsNull(v))
      target.clear();
    else if (auto s = std::get_if<std::string>(&v))
      target = *s;
    else
      target = ToStr(v);
  } else if constexpr (std::same_as<T, Time>) {
    if (IsNull(v))
      target = Time{};
    else if (auto t = std::get_if<Time>(&v))
      target = *t;
    else if (auto s = std::get_if<std::string>(&v))
      detail::ReadTimeText(*s, target);
  } else if constexpr (std::same_as<T, NullInt64> || std::same_as<T, NullFloat64> || std::same_as<T, NullBool> ||
                       std::same_as<T, NullString>) {
    if (IsNull(v))
      target = T{};
    else
      detail::ReadNullable(target, v);
  } else if constexpr (IsOptional<T>::value) {
    if (IsNull(v)) {
      target.reset();
    } else {
      typename T::value_type value{};
      setFieldValue(value, v);
      target = std::move(value);
    }
  } else if constexpr (DeclaredRecord<T>) {
    if (IsNull(v)) target = T{};
  }
  // Any other type (lists, maps) is left unchanged.
}

// The value sent for a field of type T; Null for types the database cannot take.
template <class T>
Value collectFieldValue(const T& field) {
  if constexpr (std::same_as<T, bool>) {
    return field;
  } else if constexpr (SignedInt<T>) {
    return static_cast<int64_t>(field);
  } else if constexpr (UnsignedInt<T>) {
    return static_cast<uint64_t>(field);
  } else if constexpr (std::same_as<T, float>) {
    return StrToFloat64(NoExponentText(field));  // 0.1f goes out as 0.1
  } else if constexpr (std::same_as<T, double>) {
    return field;
  } else if constexpr (std::same_as<T, std::string>) {
    return field;
  } else if constexpr (std::same_as<T, Time>) {
    if (IsZero(field)) return Null{};
    return field;
  } else if constexpr (std::same_as<T, NullInt64>) {
    if (!field.Valid) return Null{};
    return field.Int64;
  } else if constexpr (std::same_as<T, NullFloat64>) {
    if (!field.Valid) return Null{};
    return field.Float64;
  } else if constexpr (std::same_as<T, NullBool>) {
    if (!field.Valid) return Null{};
    return field.Bool;
  } else if constexpr (std::same_as<T, NullString>) {
    if (!field.Valid) return Null{};
    return field.String;
  } else if constexpr (IsOptional<T>::value) {
    if (!field) return Null{};
    return collectFieldValue(*field);
  } else {
    return Null{};
  }
}

}  // namespace tovrel_tools::orm
