// Mapping of provider indicators to catalogue classifications (table data_source_longzhong, alias
// edb). Kept by other applications: registered with the mapper beside the other records, and neither
// read nor written by this system.
#pragma once

#include <cstdint>
#include <string>

#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct DataSourceLongzhong {
  std::int64_t Id = 0;
  std::int64_t ClassifyId = 0;
  std::string ClassifyName;
  std::string SecName;
  std::string Frequency;
  std::string LongzhongId;
  std::string Remark;
  std::string LongzhongClassify;
};
ORM_MODEL(DataSourceLongzhong, ORM_FIELD(Id, "column(id);pk"), ORM_FIELD(ClassifyId, ""), ORM_FIELD(ClassifyName, ""),
          ORM_FIELD(SecName, ""), ORM_FIELD(Frequency, ""), ORM_FIELD(LongzhongId, ""), ORM_FIELD(Remark, ""),
          ORM_FIELD(LongzhongClassify, ""));

}  // namespace models
