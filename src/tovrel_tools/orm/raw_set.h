// Raw SQL: argument flattening, Exec, and the mapping of result rows into records and scalars.
// A RawSet belongs to the thread of the Ormer that made it and reads its alias when it runs.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/type_traits.h"
#include "platform/error.h"
#include "platform/text.h"
#include "tovrel_tools/orm/ormer.h"

namespace tovrel_tools::orm {

inline constexpr std::string_view kNoRowText = "<QuerySeter> no row found";
inline platform::Error ErrNoRows() { return platform::Error(std::string(kNoRowText)); }

namespace detail {

using platform::IsVector;
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

// A record target: a declared record (a time point is a value), or a reference to one.
template <class T>
constexpr bool IsRecordTarget() {
  if constexpr (IsOptional<T>::value) return DeclaredRecord<typename T::value_type>;
  else return DeclaredRecord<T>;
}

// One column-to-field assignment of a result set: the field's accessors and its value type.
struct ColumnTarget {
  size_t column;
  const std::vector<void* (*)(void*)>* path = nullptr;  // registered fields
  std::vector<void* (*)(void*)> own_path;               // unregistered fields
  const FieldOps* ops;
};

// The assignments for one result set, made once: registered records by exact column, others by
// annotation or snake case; with several same-named columns the last one counts.
std::vector<ColumnTarget> mapRegistered(const modelInfo& mi, const std::vector<std::string>& columns);
std::vector<ColumnTarget> mapUnregistered(const ModelDecl& decl, const std::vector<std::string>& columns,
                                          bool nested);
void fillRecord(void* record, const std::vector<ColumnTarget>& targets, std::span<const Value> row);

[[noreturn]] void badArg(std::string_view full_name);
[[noreturn]] void oneStructOnly();

template <class T>
void flatten(std::vector<Value>& out, const T& arg) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::same_as<U, std::nullptr_t> || std::same_as<U, Null>) {
    out.emplace_back(Null{});
  } else if constexpr (std::same_as<U, Value>) {
    out.push_back(arg);
  } else if constexpr (IsOptional<U>::value) {
    if (arg) flatten(out, *arg);
    else out.emplace_back(Null{});
  } else if constexpr (std::same_as<U, bool>) {
    out.emplace_back(arg);
  } else if constexpr (SignedInt<U>) {
    out.emplace_back(static_cast<int64_t>(arg));
  } else if constexpr (UnsignedInt<U>) {
    out.emplace_back(static_cast<uint64_t>(arg));
  } else if constexpr (std::same_as<U, float>) {
    out.emplace_back(StrToFloat64(FloatText(arg)));
  } else if constexpr (std::same_as<U, double>) {
    out.emplace_back(arg);
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    out.emplace_back(std::string(std::string_view(arg)));
  } else if constexpr (std::same_as<U, std::vector<uint8_t>> || std::same_as<U, std::vector<std::byte>>) {
    out.emplace_back(std::string(reinterpret_cast<const char*>(arg.data()), arg.size()));
  } else if constexpr (IsVector<U>::value || IsArray<U>::value || std::is_array_v<U>) {
    for (const auto& element : arg) {
      const size_t before = out.size();
      flatten(out, element);
      // A NULL element is dropped from a list.
      if (out.size() == before + 1 && IsNull(out.back())) out.pop_back();
    }
  } else if constexpr (std::same_as<U, Time>) {
    out.emplace_back(TimeArgText(arg));
  } else if constexpr (std::same_as<U, NullInt64> || std::same_as<U, NullFloat64> || std::same_as<U, NullBool> ||
                       std::same_as<U, NullString>) {
    out.push_back(collectFieldValue(arg));
  } else if constexpr (DeclaredRecord<U>) {
    const modelInfo* mi = ModelOf<U>();
    if (!mi || !mi->fields.pk) badArg(FullNameOf<U>());
    Value key = mi->fields.pk->sf->ops->get(mi->fields.pk->Address(static_cast<const void*>(&arg)));
    if (!KeyExists(key)) badArg(FullNameOf<U>());
    out.push_back(std::move(key));
  } else {
    static_assert(sizeof(U) == 0, "unsupported argument type");
  }
}

template <class R>
std::vector<ColumnTarget> mapFor(const std::vector<std::string>& columns, bool nested) {
  if (const modelInfo* mi = ModelOf<R>()) return mapRegistered(*mi, columns);
  return mapUnregistered(OrmDeclare(static_cast<const R*>(nullptr)), columns, nested);
}

template <class T>
void readRecord(T& target, const std::vector<ColumnTarget>& map, std::span<const Value> row) {
  if constexpr (IsOptional<T>::value) {
    if (!target) target.emplace();
    fillRecord(&*target, map, row);
  } else {
    fillRecord(&target, map, row);
  }
}

template <class T>
struct RecordOf {
  using type = T;
};
template <class T>
struct RecordOf<std::optional<T>> {
  using type = T;
};

platform::Error columnCountError(size_t want, size_t got);

}  // namespace detail

class RawSet {
 public:
  RawSet(Ormer* o, std::string query, std::vector<Value> args)
      : query_(std::move(query)), args_(std::move(args)), orm_(o) {}

  // Runs the statement: last-insert id and affected rows, or the client's error.
  platform::Result<ExecResult> Exec();

  // One row into one record (or reference to a record), or into scalar variables. No row gives the
  // error "<QuerySeter> no row found" and leaves the targets as they were.
  template <class... T>
  platform::Error QueryRow(T&... targets) {
    static_assert(sizeof...(T) > 0);
    constexpr size_t records = (0 + ... + (detail::IsRecordTarget<T>() ? 1 : 0));
    if (records > 0 && sizeof...(T) > 1) detail::oneStructOnly();
    auto [rows, err] = query();
    if (err) return err;
    if (!rows.Next()) return ErrNoRows();
    const auto row = rows.Row();
    if constexpr (records == 1 && sizeof...(T) == 1) {
      using R = typename detail::RecordOf<std::remove_cvref_t<T>...>::type;
      const auto map = detail::mapFor<R>(rows.Columns(), false);
      (detail::readRecord(targets, map, row), ...);
    } else {
      if (row.size() != sizeof...(T)) return detail::columnCountError(sizeof...(T), row.size());
      size_t i = 0;
      ((setFieldValue(targets, row[i++])), ...);
    }
    return {};
  }

  // Every row into one list of records (or references to records), or into lists of scalars.
  // No row leaves the lists as they were; otherwise they hold exactly the rows read.
  template <class... L>
  platform::Result<int64_t> QueryRows(L&... lists) {
    static_assert(sizeof...(L) > 0);
    static_assert((detail::IsVector<L>::value && ...), "QueryRows takes lists");
    constexpr size_t records = (0 + ... + (detail::IsRecordTarget<typename L::value_type>() ? 1 : 0));
    if (records > 0 && sizeof...(L) > 1) detail::oneStructOnly();
    auto [rows, err] = query();
    if (err) return {0, err};
    const size_t n = rows.RowCount();
    if (n == 0) return {0, {}};
    if constexpr (records == 1 && sizeof...(L) == 1) {
      (readRecords(rows, lists), ...);
    } else {
      if (rows.Columns().size() != sizeof...(L)) return {0, detail::columnCountError(sizeof...(L), rows.Columns().size())};
      std::tuple<L...> fresh;
      std::apply([&](auto&... f) { (f.reserve(n), ...); }, fresh);
      while (rows.Next()) {
        const auto row = rows.Row();
        size_t i = 0;
        std::apply([&](auto&... f) { ((setFieldValue(f.emplace_back(), row[i++])), ...); }, fresh);
      }
      std::tie(lists...) = std::move(fresh);
    }
    return {static_cast<int64_t>(n), {}};
  }

  const std::string& query_text() const { return query_; }
  const std::vector<Value>& args() const { return args_; }

 private:
  platform::Result<Rows> query();

  template <class L>
  void readRecords(Rows& rows, L& list) {
    using E = typename L::value_type;
    using R = typename detail::RecordOf<E>::type;
    const auto map = detail::mapFor<R>(rows.Columns(), true);
    list.clear();
    list.reserve(rows.RowCount());
    while (rows.Next()) {
      E& e = list.emplace_back();
      detail::readRecord(e, map, rows.Row());
    }
  }

  std::string query_;
  std::vector<Value> args_;
  Ormer* orm_;
};

template <class... A>
RawSet Ormer::Raw(std::string query, const A&... args) {
  std::vector<Value> flat;
  flat.reserve(sizeof...(A));
  (detail::flatten(flat, args), ...);
  return RawSet(this, std::move(query), std::move(flat));
}

}  // namespace tovrel_tools::orm
