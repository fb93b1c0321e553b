// The Ormer: the per-call database handle bound to one alias, with Using, Insert and Raw.
// One thread at a time; any number of Ormers may run at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "tovrel_tools/orm/db_alias.h"
#include "tovrel_tools/orm/debug_log.h"
#include "tovrel_tools/orm/model_info.h"
#include "tovrel_tools/orm/query_log.h"

namespace tovrel_tools::orm {

class RawSet;

struct Driver {
  std::string Name;
  DriverType Type = DRMySQL;
};

class Ormer {
 public:
  // Binds to `name`; an unregistered name returns an error and keeps the binding.
  platform::Error Using(std::string_view name);

  // Inserts a registered record; returns the new row's id. An auto key receives the id.
  template <class T>
  platform::Result<int64_t> Insert(T& record) {
    const modelInfo* mi = ModelOf<T>();
    if (!mi) {
      Fatal(platform::Sprintf("<Ormer> table: `%s` not found, make sure it was registered with `RegisterModel()`",
                              FullNameOf<T>()));
    }
    return insertRecord(*mi, &record);
  }

  // A raw statement over `query` with its arguments flattened (lists give one argument per element).
  template <class... A>
  RawSet Raw(std::string query, const A&... args);

  Driver GetDriver() const { return {alias_->Name, alias_->Driver}; }
  const alias* Alias() const { return alias_; }
  // The runner in use: the query-log wrapper, or the alias's pool wrapper when the log is off.
  dbQuerier* db() { return logged_ ? static_cast<dbQuerier*>(&log_) : alias_->DB.get(); }

 private:
  friend Ormer NewOrm();
  Ormer() = default;
  platform::Result<int64_t> insertRecord(const modelInfo& mi, void* record);

  alias* alias_ = nullptr;
  bool logged_ = false;
  dbQueryLog log_{nullptr, nullptr};
};

// A new Ormer bound to "default"; the first call closes the model registry.
Ormer NewOrm();

}  // namespace tovrel_tools::orm
