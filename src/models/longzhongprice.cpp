#include "models/longzhongprice.h"

#include <string_view>

#include "models/longzhong_edb.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

platform::Result<std::int64_t> GetLongzhongpriceinfoCount(const std::string& unitid) {
  constexpr std::string_view sql = "SELECT COUNT(1) AS count FROM longzhongpriceinfo WHERE price_id=? ";
  auto o = EdbOrm();
  platform::Result<std::int64_t> result;
  result.err = o.Raw(std::string(sql), unitid).QueryRow(result.value);
  return result;
}

platform::Result<std::int64_t> AddLongzhongpriceinfo(Longzhongpriceinfo& item) {
  auto o = EdbOrm();
  return o.Insert(item);
}

platform::Error ModifyLongzhongpriceinfo(const Longzhongpriceinfo& item) {
  constexpr std::string_view sql =
      "UPDATE longzhongpriceinfo SET standard = ?, model_name = ?, unit= ?, area_name=?, price_type = ?, memo = ?, "
      "market_name = ?, manufacture_name = ? WHERE price_id = ? ";
  auto o = EdbOrm();
  return o.Raw(std::string(sql), item.Standard, item.ModelName, item.Unit, item.AreaName, item.PriceType, item.Memo,
               item.MarketName, item.ManufactureName, item.PriceId)
      .Exec()
      .err;
}

platform::Result<std::vector<Longzhongpriceinfo>> GetLongzhongpriceinfo() {
  constexpr std::string_view sql = "SELECT * FROM longzhongpriceinfo ";
  auto o = EdbOrm();
  platform::Result<std::vector<Longzhongpriceinfo>> result;
  result.err = o.Raw(std::string(sql)).QueryRows(result.value).err;
  return result;
}

platform::Result<std::int64_t> GetLongzhongpricedataCount(std::int64_t longzhongpriceinfoId,
                                                          const std::string& priceDate) {
  constexpr std::string_view sql =
      "SELECT COUNT(1) AS count FROM longzhongpricedata WHERE longzhongpriceinfo_id=? AND price_date=? ";
  auto o = EdbOrm();
  platform::Result<std::int64_t> result;
  result.err = o.Raw(std::string(sql), longzhongpriceinfoId, priceDate).QueryRow(result.value);
  return result;
}

platform::Result<std::int64_t> AddLongzhongpricedata(Longzhongpricedata& item) {
  auto o = EdbOrm();
  return o.Insert(item);
}

}  // namespace models
