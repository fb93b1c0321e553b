#include "models/edbdata_classify.h"

#include <string_view>

#include "models/longzhong_edb.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

platform::Result<EdbdataClassify> GetEdbdataClassifyByClassifyName(const std::string& classifyName) {
  constexpr std::string_view sql = "SELECT * FROM edbdata_classify WHERE classify_name=? ";
  auto o = EdbOrm();
  platform::Result<EdbdataClassify> result;
  result.err = o.Raw(std::string(sql), classifyName).QueryRow(result.value);
  return result;
}

platform::Result<std::int64_t> AddEdbdataClassify(EdbdataClassify& item) {
  auto o = EdbOrm();
  return o.Insert(item);
}

}  // namespace models
