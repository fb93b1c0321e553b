// The model registry: one descriptor per registered record type with its table, columns and flags.
// modelCache: registration on the start-up thread without a lock; BootStrap takes the write lock on
// every call; after bootstrap the maps never change and are read without a lock.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/no_destructor.h"
#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"
#include "tovrel_tools/orm/struct_tag.h"

namespace tovrel_tools::orm {

struct modelInfo;

struct fieldInfo {
  // What every insert, update and read of a record touches comes first, together: a model's fields
  // are walked once per statement, and with the texts below in between each field cost three cache
  // lines where it now costs one.
  modelInfo* mi = nullptr;
  const FieldDecl* sf = nullptr;
  // The accessors from the record to the field, outermost first (one per embedding level).
  std::vector<void* (*)(void*)> path;
  int fieldType = 0;
  bool dbcol = false;
  bool auto_ = false;
  bool pk = false;
  bool null = false;
  bool autoNow = false;
  bool autoNowAdd = false;
  bool toText = false;
  bool rel = false;
  bool reverse = false;
  bool index = false;
  bool unique = false;
  bool colDefault = false;
  int size = 0;
  int digits = 0;
  int decimals = 0;
  std::optional<std::string> initial;
  std::string name;
  std::string fullName;
  std::string column;
  std::string reverseField;
  std::string relTable;
  std::string relThrough;
  std::string onDelete;
  std::string description;

  void* Address(void* record) const {
    for (auto step : path) record = step(record);
    return record;
  }
  const void* Address(const void* record) const { return Address(const_cast<void*>(record)); }
};

struct fieldSet {
  fieldInfo* pk = nullptr;
  std::map<std::string, fieldInfo*, std::less<>> columns;
  std::map<std::string, fieldInfo*, std::less<>> fieldsByName;
  std::map<std::string, fieldInfo*, std::less<>> fieldsLow;
  std::vector<fieldInfo*> fieldsDB;
  std::vector<std::unique_ptr<fieldInfo>> owned;

  bool Add(std::unique_ptr<fieldInfo> fi);
  fieldInfo* GetByName(std::string_view name) const;
  fieldInfo* GetByColumn(std::string_view column) const;
  // Exact field name, then lower-cased field name, then exact column name.
  fieldInfo* GetByAny(std::string_view name) const;
};

struct modelInfo {
  std::string pkg;
  std::string name;
  std::string fullName;
  std::string table;
  const ModelDecl* model = nullptr;
  fieldSet fields;
  // The insert texts with the grave-accent quote, made at registration: every stored column, and
  // every stored column but the auto key (left out while it holds 0).
  std::string insertAll;
  std::string insertNoAuto;
};

// "models::Company" -> pkg "models", name "Company", full name "models.Company".
struct TypeNames {
  std::string pkg, name, fullName, shortName;
};
TypeNames SplitTypeName(std::string_view qualified);

// Builds one field descriptor; an empty result without error means the field is skipped ("-").
platform::Result<std::unique_ptr<fieldInfo>> newFieldInfo(modelInfo* mi, const FieldDecl& field,
                                                          std::string_view embed_path);

// Registers one declared record (table name = snake case of the type name, or prefix + that).
// Declaration errors print their line and end the process with exit status 2.
void registerModel(std::string_view prefix, const ModelDecl& decl);

// Fatal "<caller> must be run before BootStrap" once the registry is closed.
void checkNotBootstrapped(std::string_view caller);

// Registers each record type in the order given: RegisterModel<Company, CompanyProduct>().
template <class... Records>
void RegisterModel() {
  checkNotBootstrapped("RegisterModel");
  (registerModel("", OrmDeclare(static_cast<const Records*>(nullptr))), ...);
}

template <class... Records>
void RegisterModelWithPrefix(std::string_view prefix) {
  checkNotBootstrapped("RegisterModelWithPrefix");
  (registerModel(prefix, OrmDeclare(static_cast<const Records*>(nullptr))), ...);
}

// Closes the registry; effective once. Requires the alias "default".
void BootStrap();

bool registryClosed();

// The stored columns of `mi` in declaration order, the auto key only `with_auto`: what an INSERT lists.
std::vector<std::string> insertColumns(const modelInfo& mi, bool with_auto);

// Lookups after bootstrap; nullptr when not registered.
const modelInfo* modelByFullName(std::string_view full_name);
const modelInfo* modelByTable(std::string_view table);

template <class T>
const std::string& FullNameOf() {
  static platform::NoDestructor<const std::string> name(
      SplitTypeName(OrmDeclare(static_cast<const T*>(nullptr)).type_name).fullName);
  return *name;
}

// The registered model of T, or nullptr; found once per type after the registry is closed.
template <class T>
const modelInfo* ModelOf() {
  static std::atomic<const modelInfo*> found{nullptr};
  const modelInfo* mi = found.load(std::memory_order_acquire);
  if (mi) return mi;
  mi = modelByFullName(FullNameOf<T>());
  if (mi && registryClosed()) found.store(mi, std::memory_order_release);
  return mi;
}

}  // namespace tovrel_tools::orm
