// Price products and daily prices of the provider's open price interface (tables longzhongpriceinfo
// and longzhongpricedata, alias edb). A product is identified by the provider's price id, a price by
// its product and date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct Longzhongpriceinfo {
  std::int64_t LongzhongpriceinfoId = 0;
  std::string Standard;
  std::string ModelName;
  std::string Unit;
  std::string AreaName;
  std::string PriceType;
  std::string Memo;
  std::string PriceId;
  std::string ProductName;
  std::string InfoType;        // the price type code under which the product was first stored
  std::string InfoTypeRemark;  // that type's name
  std::string MarketName;
  std::string ManufactureName;
};
ORM_MODEL(Longzhongpriceinfo, ORM_FIELD(LongzhongpriceinfoId, "column(longzhongpriceinfo_id);pk"),
          ORM_FIELD(Standard, ""), ORM_FIELD(ModelName, ""), ORM_FIELD(Unit, ""), ORM_FIELD(AreaName, ""),
          ORM_FIELD(PriceType, ""), ORM_FIELD(Memo, ""), ORM_FIELD(PriceId, ""), ORM_FIELD(ProductName, ""),
          ORM_FIELD(InfoType, ""), ORM_FIELD(InfoTypeRemark, ""), ORM_FIELD(MarketName, ""),
          ORM_FIELD(ManufactureName, ""));

struct Longzhongpricedata {
  std::int64_t LongzhongpricedataId = 0;
  std::int64_t LongzhongpriceinfoId = 0;
  std::string PriceDate;
  std::string Memo;
  std::string Price;
  std::string CnyPrice;
  std::string ZsyPrice;
  std::string ZshPrice;
  std::string LowPrice;
  std::string HighPrice;
  std::string RisePrice;
  std::string TonPrice;
  std::string PriceType;
  std::string UpdateDate;
};
ORM_MODEL(Longzhongpricedata, ORM_FIELD(LongzhongpricedataId, "column(longzhongpricedata_id);pk"),
          ORM_FIELD(LongzhongpriceinfoId, ""), ORM_FIELD(PriceDate, ""), ORM_FIELD(Memo, ""), ORM_FIELD(Price, ""),
          ORM_FIELD(CnyPrice, ""), ORM_FIELD(ZsyPrice, ""), ORM_FIELD(ZshPrice, ""), ORM_FIELD(LowPrice, ""),
          ORM_FIELD(HighPrice, ""), ORM_FIELD(RisePrice, ""), ORM_FIELD(TonPrice, ""), ORM_FIELD(PriceType, ""),
          ORM_FIELD(UpdateDate, ""));

// Stored products with this provider price id.
platform::Result<std::int64_t> GetLongzhongpriceinfoCount(const std::string& unitid);
// Inserts the product; the value is the new id.
platform::Result<std::int64_t> AddLongzhongpriceinfo(Longzhongpriceinfo& item);
// Updates the descriptive fields of the product with item.PriceId; product name and type code stay.
platform::Error ModifyLongzhongpriceinfo(const Longzhongpriceinfo& item);
// Every stored product, in the database's order.
platform::Result<std::vector<Longzhongpriceinfo>> GetLongzhongpriceinfo();

// Stored prices of one product on one date.
platform::Result<std::int64_t> GetLongzhongpricedataCount(std::int64_t longzhongpriceinfoId,
                                                          const std::string& priceDate);
// Inserts the price; the value is the new id.
platform::Result<std::int64_t> AddLongzhongpricedata(Longzhongpricedata& item);

}  // namespace models
