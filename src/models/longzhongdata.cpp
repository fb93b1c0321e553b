/*
 * Stores provider values by indicator and date. The count tells a caller whether a value exists,
 * and so whether to insert it or overwrite it; neither write makes that check itself.
 */
#include "models/longzhongdata.h"

#include <string_view>

#include "models/longzhong_edb.h"
#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

constexpr Statement kGetLongzhongdataCount{
    "GetLongzhongdataCount", "edb", "SELECT COUNT(1) AS count FROM longzhongdata WHERE longzhonginfo_id=? AND dt=? "};
platform::Result<std::int64_t> GetLongzhongdataCount(std::int64_t longzhonginfoId, const std::string& dt) {
  auto o = EdbOrm();
  std::int64_t count{};
  if (auto err = o.Raw(std::string(kGetLongzhongdataCount.sql), longzhonginfoId, dt).QueryRow(count)) return {{}, err};
  return {count, {}};
}

platform::Error AddLongzhongdata(Longzhongdata& item) {
  auto o = EdbOrm();
  return o.Insert(item).err;
}

// The five new values come first and the two keys last, and the bindings below must keep that
// order. trade_code and create_time are not in the SET list, so they stay as inserted.
constexpr Statement kModifyLongzhongdata{
    "ModifyLongzhongdata", "edb",
    " UPDATE longzhongdata SET close = ?, modify_time= NOW(), unit_desc= ?, upd_time = ?, add_time=?, "
    "display_time=? WHERE longzhonginfo_id = ? AND dt=? "};
// The row is found by indicator and date, so item.LongzhongdataId need not be filled. Only the
// error is passed on, not the number of rows changed.
platform::Error ModifyLongzhongdata(const Longzhongdata& item) {
  auto o = EdbOrm();
  return o
      .Raw(std::string(kModifyLongzhongdata.sql), item.Close, item.UnitDesc, item.UpdTime, item.AddTime,
           item.DisplayTime, item.LongzhonginfoId, item.Dt)
      .Exec()
      .err;
}

std::span<const Statement> LongzhongdataStatements() {
  static constexpr Statement kAll[] = {kGetLongzhongdataCount, kModifyLongzhongdata};
  return kAll;
}

}  // namespace models
