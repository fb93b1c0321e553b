#include "models/longzhongdata.h"

#include <string_view>

#include "models/longzhong_edb.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

platform::Result<std::int64_t> GetLongzhongdataCount(std::int64_t longzhonginfoId, const std::string& dt) {
  constexpr std::string_view sql = "SELECT COUNT(1) AS count FROM longzhongdata WHERE longzhonginfo_id=? AND dt=? ";
  auto o = EdbOrm();
  platform::Result<std::int64_t> result;
  result.err = o.Raw(std::string(sql), longzhonginfoId, dt).QueryRow(result.value);
  return result;
}

platform::Error AddLongzhongdata(Longzhongdata& item) {
  auto o = EdbOrm();
  return o.Insert(item).err;
}

platform::Error ModifyLongzhongdata(const Longzhongdata& item) {
  constexpr std::string_view sql =
      " UPDATE longzhongdata SET close = ?, modify_time= NOW(), unit_desc= ?, upd_time = ?, add_time=?, "
      "display_time=? WHERE longzhonginfo_id = ? AND dt=? ";
  auto o = EdbOrm();
  return o.Raw(std::string(sql), item.Close, item.UnitDesc, item.UpdTime, item.AddTime, item.DisplayTime,
               item.LongzhonginfoId, item.Dt)
      .Exec()
      .err;
}

}  // namespace models
