/*
 * Stores price products and their daily prices. A product is looked up and updated by the
 * provider's price id, while its prices hang on the local id, so a product must be stored and its
 * local id known before its prices can be counted or added.
 */
#include "models/longzhongprice.h"

#include <string_view>

#include "models/longzhong_edb.h"
#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

constexpr Statement kGetLongzhongpriceinfoCount{"GetLongzhongpriceinfoCount", "edb",
                                                "SELECT COUNT(1) AS count FROM longzhongpriceinfo WHERE price_id=? "};
platform::Result<std::int64_t> GetLongzhongpriceinfoCount(const std::string& unitid) {
  auto o = EdbOrm();
  std::int64_t count{};
  if (auto err = o.Raw(std::string(kGetLongzhongpriceinfoCount.sql), unitid).QueryRow(count)) return {{}, err};
  return {count, {}};
}

// The id returned here is what a price record carries in LongzhongpriceinfoId.
platform::Result<std::int64_t> AddLongzhongpriceinfo(Longzhongpriceinfo& item) {
  auto o = EdbOrm();
  return o.Insert(item);
}

// Eight descriptive columns are set and price_id, bound last, picks the product. info_type_remark
// is not in the list either, so it stays beside the type code it names.
constexpr Statement kModifyLongzhongpriceinfo{
    "ModifyLongzhongpriceinfo", "edb",
    "UPDATE longzhongpriceinfo SET standard = ?, model_name = ?, unit= ?, area_name=?, price_type = ?, memo = ?, "
    "market_name = ?, manufacture_name = ? WHERE price_id = ? "};
platform::Error ModifyLongzhongpriceinfo(const Longzhongpriceinfo& item) {
  auto o = EdbOrm();
  return o
      .Raw(std::string(kModifyLongzhongpriceinfo.sql), item.Standard, item.ModelName, item.Unit, item.AreaName,
           item.PriceType, item.Memo, item.MarketName, item.ManufactureName, item.PriceId)
      .Exec()
      .err;
}

constexpr Statement kGetLongzhongpriceinfo{"GetLongzhongpriceinfo", "edb", "SELECT * FROM longzhongpriceinfo "};
// Gives callers the local id and the provider's price id together, which is the link between a
// price fetched by price id and the row it belongs to.
platform::Result<std::vector<Longzhongpriceinfo>> GetLongzhongpriceinfo() {
  auto o = EdbOrm();
  std::vector<Longzhongpriceinfo> rows;
  if (auto err = o.Raw(std::string(kGetLongzhongpriceinfo.sql)).QueryRows(rows).err) return {{}, err};
  return {std::move(rows), {}};
}

// The first key is the local product id, not the provider's price id. A result of 0 means the
// product has no price for that date yet.
constexpr Statement kGetLongzhongpricedataCount{
    "GetLongzhongpricedataCount", "edb",
    "SELECT COUNT(1) AS count FROM longzhongpricedata WHERE longzhongpriceinfo_id=? AND price_date=? "};
platform::Result<std::int64_t> GetLongzhongpricedataCount(std::int64_t longzhongpriceinfoId,
                                                          const std::string& priceDate) {
  auto o = EdbOrm();
  std::int64_t count{};
  if (auto err = o.Raw(std::string(kGetLongzhongpricedataCount.sql), longzhongpriceinfoId, priceDate).QueryRow(count)) {
    return {{}, err};
  }
  return {count, {}};
}

// Prices are only inserted here, with no matching update, so a caller that wants one row per
// product and date must count first.
platform::Result<std::int64_t> AddLongzhongpricedata(Longzhongpricedata& item) {
  auto o = EdbOrm();
  return o.Insert(item);
}

std::span<const Statement> LongzhongpriceStatements() {
  static constexpr Statement kAll[] = {kGetLongzhongpriceinfoCount, kModifyLongzhongpriceinfo, kGetLongzhongpriceinfo,
                                       kGetLongzhongpricedataCount};
  return kAll;
}

}  // namespace models
