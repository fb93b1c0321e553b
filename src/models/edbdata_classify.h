// Classifications of the indicator catalogue (table edbdata_classify, alias edb): each provider
// product name becomes one, under parent 4.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct EdbdataClassify {
  std::int64_t ClassifyId = 0;
  std::string ClassifyName;
  std::int64_t ParentId = 0;
  tovrel_tools::orm::Time CreateTime{};
  std::int64_t Sort = 0;
};
ORM_MODEL(EdbdataClassify, ORM_FIELD(ClassifyId, "column(classify_id);pk"), ORM_FIELD(ClassifyName, ""),
          ORM_FIELD(ParentId, ""), ORM_FIELD(CreateTime, ""), ORM_FIELD(Sort, ""));

// The classification of that name, or the no-row error "<QuerySeter> no row found".
platform::Result<EdbdataClassify> GetEdbdataClassifyByClassifyName(const std::string& classifyName);

// Inserts the classification; the value is the new id.
platform::Result<std::int64_t> AddEdbdataClassify(EdbdataClassify& item);

}  // namespace models
