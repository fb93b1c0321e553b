/*
 * Finds a catalogue classification by its exact name and inserts new ones, starting from a fresh
 * `edb` handle in both cases. The lookup's error, no-row included, goes back to the caller
 * unchanged.
 */
#include "models/edbdata_classify.h"

#include <string_view>

#include "models/longzhong_edb.h"
#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

constexpr Statement kGetEdbdataClassifyByClassifyName{"GetEdbdataClassifyByClassifyName", "edb",
                                                      "SELECT * FROM edbdata_classify WHERE classify_name=? "};
platform::Result<EdbdataClassify> GetEdbdataClassifyByClassifyName(const std::string& classifyName) {
  auto o = EdbOrm();
  EdbdataClassify row;
  if (auto err = o.Raw(std::string(kGetEdbdataClassifyByClassifyName.sql), classifyName).QueryRow(row)) {
    return {{}, err};
  }
  return {std::move(row), {}};
}

// Does not look for an existing classification of that name, so a caller that wants one per name
// must run the lookup first.
platform::Result<std::int64_t> AddEdbdataClassify(EdbdataClassify& item) {
  auto o = EdbOrm();
  return o.Insert(item);
}

std::span<const Statement> EdbdataClassifyStatements() {
  static constexpr Statement kAll[] = {kGetEdbdataClassifyByClassifyName};
  return kAll;
}

}  // namespace models
