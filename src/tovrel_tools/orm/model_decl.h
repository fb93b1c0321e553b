// How a record type tells the mapper its fields: once, next to the struct, in declaration order.
//
//   namespace models {
//   struct CompanyOperationRecord {
//     int64_t Id = 0;
//     int64_t CompanyId = 0;
//     std::string CompanyName;
//     tovrel_tools::orm::Time CreateTime{};   // zero time = NULL
//   };
//   ORM_MODEL(CompanyOperationRecord,
//             ORM_FIELD(Id, "column(id);pk"),
//             ORM_FIELD(CompanyId, ""),
//             ORM_FIELD(CompanyName, ""),
//             ORM_FIELD(CreateTime, ""));
//   }  // namespace models
//
// ORM_MODEL goes in the record's own namespace (it is found by argument lookup). The text of
// ORM_FIELD is the field's "orm" annotation; "" means none (the column is the snake case of the
// name). ORM_EMBED(Member) walks a member that is itself a declared record in place, as its fields.
// Value types: bool, signed and unsigned integers of every width, float, double, std::string, Time,
// NullInt64/NullFloat64/NullBool/NullString, std::optional of any of these (an empty one is NULL),
// and declared records (filled field by field when reading rows into unregistered records).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/no_destructor.h"
#include "tovrel_tools/orm/field_kind.h"
#include "tovrel_tools/orm/field_value.h"

namespace tovrel_tools::orm {

// What the mapper needs of a field's value type, erased so descriptors can be built at run time.
struct FieldOps {
  int kind = 0;                            // the kind from the value type alone; 0 = not a supported type
  const char* kind_name = "";              // the type's name in messages ("int8", "int64", "string" ...)
  std::string type_name;                   // the qualified type name
  bool auto_capable = false;               // int, int32, int64, uint, uint32, uint64 (and their 64-bit aliases)
  bool is_optional = false;                // refers to its value (an empty one is NULL)
  const ModelDecl* (*nested)() = nullptr;  // the declaration of a record value type
  void (*set)(void* field, const Value& v) = nullptr;
  // As set, from a value read for this field alone: a text is moved, not copied.
  void (*take)(void* field, Value&& v) = nullptr;
  Value (*get)(const void* field) = nullptr;
  // For an optional: the referenced value or nullptr; otherwise the field itself.
  const void* (*referenced)(const void* field) = nullptr;
};

struct FieldDecl {
  std::string_view name;
  std::string_view tag;  // the "orm" annotation
  bool embedded = false;
  void* (*address)(void* record) = nullptr;
  const FieldOps* ops = nullptr;
};

struct ModelDecl {
  std::string type_name;  // qualified name, "models::CompanyOperationRecord"
  std::vector<FieldDecl> fields;
};

namespace detail {

std::string QualifiedName(std::string_view pretty_function);

template <class T>
std::string TypeName() {
  return QualifiedName(__PRETTY_FUNCTION__);
}

template <class T>
constexpr int KindOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (IsOptional<U>::value)
    return KindOf<typename U::value_type>();
  else if constexpr (std::same_as<U, bool>)
    return TypeBooleanField;
  else if constexpr (SignedInt<U>) {
    if constexpr (sizeof(U) == 1)
      return TypeBitField;
    else if constexpr (sizeof(U) == 2)
      return TypeSmallIntegerField;
    else if constexpr (sizeof(U) == 4)
      return TypeIntegerField;
    else
      return TypeBigIntegerField;
  } else if constexpr (UnsignedInt<U>) {
    if constexpr (sizeof(U) == 1)
      return TypePositiveBitField;
    else if constexpr (sizeof(U) == 2)
      return TypePositiveSmallIntegerField;
    else if constexpr (sizeof(U) == 4)
      return TypePositiveIntegerField;
    else
      return TypePositiveBigIntegerField;
  } else if constexpr (std::floating_point<U>)
    return TypeFloatField;
  else if constexpr (std::same_as<U, std::string>)
    return TypeVarCharField;
  else if constexpr (std::same_as<U, Time>)
    return TypeDateTimeField;
  else if constexpr (std::same_as<U, NullInt64>)
    return TypeBigIntegerField;
  else if constexpr (std::same_as<U, NullFloat64>)
    return TypeFloatField;
  else if constexpr (std::same_as<U, NullBool>)
    return TypeBooleanField;
  else if constexpr (std::same_as<U, NullString>)
    return TypeVarCharField;
  else
    return 0;
}

template <class T>
constexpr const char* KindName() {
  using U = std::remove_cv_t<T>;
  if constexpr (IsOptional<U>::value)
    return KindName<typename U::value_type>();
  else if constexpr (std::same_as<U, bool>)
    return "bool";
  else if constexpr (std::same_as<U, int>)
    return "int";
  else if constexpr (std::same_as<U, unsigned>)
    return "uint";
  else if constexpr (SignedInt<U>) {
    if constexpr (sizeof(U) == 1)
      return "int8";
    else if constexpr (sizeof(U) == 2)
      return "int16";
    else if constexpr (sizeof(U) == 4)
      return "int32";
    else
      return "int64";
  } else if constexpr (UnsignedInt<U>) {
    if constexpr (sizeof(U) == 1)
      return "uint8";
    else if constexpr (sizeof(U) == 2)
      return "uint16";
    else if constexpr (sizeof(U) == 4)
      return "uint32";
    else
      return "uint64";
  } else if constexpr (std::same_as<U, float>)
    return "float32";
  else if constexpr (std::same_as<U, double>)
    return "float64";
  else if constexpr (std::same_as<U, std::string>)
    return "string";
  else
    return "struct";
}

template <class T>
const FieldOps& OpsFor() {
  static platform::NoDestructor<const FieldOps> ops([] {
    FieldOps o;
    o.kind = KindOf<T>();
    o.kind_name = KindName<T>();
    o.type_name = TypeName<T>();
    if constexpr (IsOptional<T>::value) {
      using V = typename T::value_type;
      o.auto_capable = false;
      o.is_optional = true;
      if constexpr (DeclaredRecord<V>) o.nested = [] { return &OrmDeclare(static_cast<const V*>(nullptr)); };
      o.referenced = [](const void* f) -> const void* {
        const auto& opt = *static_cast<const T*>(f);
        return opt ? static_cast<const void*>(&*opt) : nullptr;
      };
    } else {
      o.auto_capable = (SignedInt<T> || UnsignedInt<T>)&&sizeof(T) >= 4;
      if constexpr (DeclaredRecord<T>) o.nested = [] { return &OrmDeclare(static_cast<const T*>(nullptr)); };
      o.referenced = [](const void* f) { return f; };
    }
    o.set = [](void* f, const Value& v) { setFieldValue(*static_cast<T*>(f), v); };
    o.take = [](void* f, Value&& v) {
      if constexpr (std::is_same_v<T, std::string>) {
        if (auto* s = std::get_if<std::string>(&v)) {
          *static_cast<T*>(f) = std::move(*s);
          return;
        }
      }
      setFieldValue(*static_cast<T*>(f), v);
    };
    o.get = [](const void* f) { return collectFieldValue(*static_cast<const T*>(f)); };
    return o;
  }());
  return *ops;
}

template <auto Member>
struct MemberOf;
template <class R, class M, M R::*Member>
struct MemberOf<Member> {
  using Record = R;
  using Type = M;
  static void* Address(void* record) { return &(static_cast<R*>(record)->*Member); }
};

template <auto Member>
FieldDecl MakeField(std::string_view name, std::string_view tag, bool embedded) {
  using Info = MemberOf<Member>;
  return FieldDecl{name, tag, embedded, &Info::Address, &OpsFor<typename Info::Type>()};
}

}  // namespace detail
}  // namespace tovrel_tools::orm

#define ORM_FIELD(Member, Tag) ::tovrel_tools::orm::detail::MakeField<&OrmSelf::Member>(#Member, Tag, false)
#define ORM_EMBED(Member) ::tovrel_tools::orm::detail::MakeField<&OrmSelf::Member>(#Member, "", true)

#define ORM_MODEL(Type, ...)                                                                           \
  [[maybe_unused]] inline const ::tovrel_tools::orm::ModelDecl& OrmDeclare(const Type*) {              \
    using OrmSelf = Type;                                                                              \
    static ::platform::NoDestructor<const ::tovrel_tools::orm::ModelDecl> decl(                        \
        ::tovrel_tools::orm::ModelDecl{::tovrel_tools::orm::detail::TypeName<Type>(), {__VA_ARGS__}}); \
    return *decl;                                                                                      \
  }                                                                                                    \
  static_assert(true, "")
