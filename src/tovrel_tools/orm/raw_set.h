// Raw SQL: argument flattening, Exec, and the mapping of result rows into records and scalars.
// A RawSet belongs to the thread of the Ormer that made it and reads its alias when it runs.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/base/type_traits.h"
#include "platform/error.h"
#include "platform/text/text.h"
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
  if constexpr (IsOptional<T>::value)
    return DeclaredRecord<typename T::value_type>;
  else
    return DeclaredRecord<T>;
}

// One column-to-field assignment of a result set: the field's accessors and its value type.
struct ColumnTarget {
  size_t column;
  const std::vector<void* (*)(void*)>* path = nullptr;  // registered fields
  std::vector<void* (*)(void*)> own_path;               // unregistered fields
  const FieldOps* ops;
  bool last_use = false;  // no later target reads the column, so its value may be moved from
};

// The assignments for one result set, made once: registered records by exact column, others by
// annotation or snake case; with several same-named columns the last one counts.
using ColumnTargets = std::shared_ptr<const std::vector<ColumnTarget>>;
std::vector<ColumnTarget> mapRegistered(const modelInfo& mi, const std::vector<std::string>& columns);
// mapRegistered's answer, kept for the columns of the last few result sets read into `mi`.
ColumnTargets cachedRegisteredMap(const modelInfo& mi, const std::vector<std::string>& columns);
std::vector<ColumnTarget> mapUnregistered(const ModelDecl& decl, const std::vector<std::string>& columns, bool nested);
void fillRecord(void* record, const std::vector<ColumnTarget>& targets, std::span<Value> row);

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
    if (arg)
      flatten(out, *arg);
    else
      out.emplace_back(Null{});
  } else if constexpr (std::same_as<U, bool>) {
    out.emplace_back(arg);
  } else if constexpr (SignedInt<U>) {
    out.emplace_back(static_cast<int64_t>(arg));
  } else if constexpr (UnsignedInt<U>) {
    out.emplace_back(static_cast<uint64_t>(arg));
  } else if constexpr (std::same_as<U, float>) {
    out.emplace_back(StrToFloat64(NoExponentText(arg)));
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
ColumnTargets mapFor(const std::vector<std::string>& columns, bool nested) {
  if (const modelInfo* mi = ModelOf<R>()) return cachedRegisteredMap(*mi, columns);
  return std::make_shared<const std::vector<ColumnTarget>>(
      mapUnregistered(OrmDeclare(static_cast<const R*>(nullptr)), columns, nested));
}

template <class T>
void readRecord(T& target, const ColumnTargets& map, std::span<Value> row) {
  if constexpr (IsOptional<T>::value) {
    if (!target) target.emplace();
    fillRecord(&*target, *map, row);
  } else {
    fillRecord(&target, *map, row);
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

// A result whose column count differs from the number of scalar targets.
platform::Error columnCountError(size_t targets, size_t columns);

// QueryRow's reader: the first row into the targets (one record, or one scalar per column). The
// column count is looked at only when a row comes: no row is "no row found", whatever the columns.
template <bool Record, class... T>
class FirstRowSink final : public RowSink {
 public:
  explicit FirstRowSink(T&... targets) : targets_(targets...) {}
  void Begin(const std::vector<std::string>& columns, const platform::mysql::TimeZone&) override {
    if constexpr (Record) {
      using R = typename RecordOf<std::remove_cvref_t<std::tuple_element_t<0, std::tuple<T...>>>>::type;
      map_ = mapFor<R>(columns, false);
    }
  }
  bool Take(std::span<Value> row) override {
    found = true;
    if constexpr (Record) {
      readRecord(std::get<0>(targets_), map_, row);
    } else if (row.size() != sizeof...(T)) {
      err = columnCountError(sizeof...(T), row.size());
    } else {
      size_t i = 0;
      std::apply([&](auto&... t) { ((setFieldValue(t, row[i++])), ...); }, targets_);
    }
    return false;
  }
  bool found = false;
  platform::Error err;

 private:
  std::tuple<T&...> targets_;
  ColumnTargets map_;
};

// QueryRows' reader: every row into fresh lists, handed over only when the whole result was read.
// As for QueryRow, the column count matters only once a row comes.
template <bool Record, class... L>
class AllRowsSink final : public RowSink {
 public:
  void Begin(const std::vector<std::string>& columns, const platform::mysql::TimeZone&) override {
    if constexpr (Record) {
      using R = typename RecordOf<typename std::tuple_element_t<0, std::tuple<L...>>::value_type>::type;
      map_ = mapFor<R>(columns, true);
    }
  }
  bool Take(std::span<Value> row) override {
    if (err) return false;
    if (!Record && row.size() != sizeof...(L)) {
      err = columnCountError(sizeof...(L), row.size());
      return false;
    }
    ++count;
    if constexpr (Record) {
      readRecord(std::get<0>(fresh).emplace_back(), map_, row);
    } else {
      size_t i = 0;
      std::apply([&](auto&... f) { ((setFieldValue(f.emplace_back(), row[i++])), ...); }, fresh);
    }
    return true;
  }
  std::tuple<L...> fresh;
  size_t count = 0;
  platform::Error err;

 private:
  ColumnTargets map_;
};

// QueryEach's reader: each row into a fresh record, handed to `each` before the next row is read, so
// that no more than one row is held. The first error of `each` decodes no further row.
template <class R, class F>
class EachRowSink final : public RowSink {
 public:
  explicit EachRowSink(F& each) : each_(each) {}
  void Begin(const std::vector<std::string>& columns, const platform::mysql::TimeZone&) override {
    map_ = mapFor<R>(columns, true);
  }
  bool Take(std::span<Value> row) override {
    if (err) return false;
    R record{};
    readRecord(record, map_, row);
    ++count;
    err = each_(std::move(record));
    return !err;
  }
  size_t count = 0;
  platform::Error err;

 private:
  F& each_;
  ColumnTargets map_;
};

}  // namespace detail

class RawSet {
 public:
  RawSet(Ormer* o, std::string query, std::vector<Value> args)
      : query_(std::move(query)), args_(std::move(args)), orm_(o) {}

  // Runs the statement: last-insert id and affected rows, or the client's error.
  platform::Result<ExecResult> Exec();

  // One row into one record (or reference to a record), or into scalar variables. No row gives the
  // error "<QuerySeter> no row found" and leaves the targets as they were. Only the first row is
  // decoded; the rest of the result is read and dropped.
  template <class... T>
  platform::Error QueryRow(T&... targets) {
    static_assert(sizeof...(T) > 0);
    constexpr size_t records = (0 + ... + (detail::IsRecordTarget<T>() ? 1 : 0));
    if (records > 0 && sizeof...(T) > 1) detail::oneStructOnly();
    detail::FirstRowSink<records == 1, T...> sink(targets...);
    if (platform::Error err = query(sink)) return err;
    if (sink.err) return sink.err;
    if (!sink.found) return ErrNoRows();
    return {};
  }

  // Every row into one list of records (or references to records), or into lists of scalars, filled
  // as the rows arrive. No row (or an error) leaves the lists as they were; otherwise they hold exactly
  // the rows read.
  template <class... L>
  platform::Result<int64_t> QueryRows(L&... lists) {
    static_assert(sizeof...(L) > 0);
    static_assert((detail::IsVector<L>::value && ...), "QueryRows takes lists");
    constexpr size_t records = (0 + ... + (detail::IsRecordTarget<typename L::value_type>() ? 1 : 0));
    if (records > 0 && sizeof...(L) > 1) detail::oneStructOnly();
    detail::AllRowsSink<records == 1, L...> sink;
    if (platform::Error err = query(sink)) return {0, err};
    if (sink.err) return {0, sink.err};
    if (sink.count == 0) return {0, {}};
    std::tie(lists...) = std::move(sink.fresh);
    return {static_cast<int64_t>(sink.count), {}};
  }

  // Every row into a record of type R, handed to `each` (returning a platform::Error) as it arrives
  // off the connection, in the result's order; the rows are mapped as QueryRows maps them. An error
  // of the query wins over one of `each`; after either, `each` sees no further row and the rest of
  // the result is read and dropped. Gives the number of rows handed over.
  template <class R, class F>
  platform::Result<int64_t> QueryEach(F each) {
    static_assert(DeclaredRecord<R>, "QueryEach takes a declared record");
    detail::EachRowSink<R, F> sink(each);
    if (platform::Error err = query(sink)) return {static_cast<int64_t>(sink.count), err};
    if (sink.err) return {static_cast<int64_t>(sink.count), sink.err};
    return {static_cast<int64_t>(sink.count), {}};
  }

  const std::string& query_text() const { return query_; }
  const std::vector<Value>& args() const { return args_; }

 private:
  platform::Error query(RowSink& sink);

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
