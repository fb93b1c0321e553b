// The provider's response records and their decoders. Keys match without regard to letter case,
// unknown keys are ignored, and a value of the wrong JSON type (or a body that is not JSON) is a
// decoding error. `Code` is a text in the information responses and a number in the price responses.
// Integers are 64-bit throughout: the provider's ids and counts are not bounded by 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/json/json_record.h"

namespace tovrel_tools::http {

// Integers start at 0 and texts empty, so an id of 0 does not prove that the provider sent one. A
// new member also needs a Key in the JsonFields overload below, while the defaulted comparison
// picks it up by itself.
struct LzProductInfo {
  std::int64_t Unitid = 0;
  std::string ProUnitName;
  std::int64_t Tempid = 0;
  std::string TempName;
  std::int64_t Proid = 0;
  std::string ProName;
  std::string Unit;
  // Bound to the key "type"; the other members differ from their keys in letter case only.
  std::string LzType;
  // Kept as the text that came: no date is parsed here, so a malformed one passes decoding and is
  // left to whoever reads it.
  std::string Maxdate;
  std::string IsNormal;

  bool operator==(const LzProductInfo&) const = default;
};
// The pointer is a tag that selects the overload by record type; it is never read, so a null one
// serves. Keep the function in the record's namespace, where argument-dependent lookup finds it
// for an unqualified call.
constexpr auto JsonFields(const LzProductInfo*) {
  using R = LzProductInfo;
  using platform::json::Fields, platform::json::Key;
  return Fields(Key("unitid", &R::Unitid), Key("proUnitName", &R::ProUnitName), Key("tempid", &R::Tempid),
                Key("tempName", &R::TempName), Key("proid", &R::Proid), Key("proName", &R::ProName),
                Key("unit", &R::Unit), Key("type", &R::LzType), Key("maxdate", &R::Maxdate),
                Key("isNormal", &R::IsNormal));
}

struct LzProductInfoResp {
  std::string Msg;
  std::string Code;  // "1" means success
  std::vector<LzProductInfo> Data;

  // Data is compared element by element in order, so the same indicators in another sequence make
  // two responses unequal.
  bool operator==(const LzProductInfoResp&) const = default;
};
constexpr auto JsonFields(const LzProductInfoResp*) {
  using R = LzProductInfoResp;
  using platform::json::Fields, platform::json::Key;
  return Fields(Key("msg", &R::Msg), Key("code", &R::Code), Key("data", &R::Data));
}

// The keys of this record are written with underscores, unlike those of the list. Ignoring letter
// case does not bridge that: "unitId" would not match "unit_id" and would be passed over as an
// unknown key.
struct LzProductInfoDetail {
  std::int64_t UnitId = 0;
  std::string UnitName;
  std::int64_t TempId = 0;
  std::string TempName;
  std::string TempUnit;
  std::int64_t ProId = 0;
  std::string ProCnName;
  // Has to come as a bare JSON number: 12.5 is read, while "12.5" in quotes fails the decoding.
  // The comparison below is exact, with no tolerance for rounding.
  double UnitValue = 0;
  std::string UnitDesc;
  std::string DataTime;
  std::string UpdTime;
  std::string AddTime;
  std::string DisplayTime;

  bool operator==(const LzProductInfoDetail&) const = default;
};
constexpr auto JsonFields(const LzProductInfoDetail*) {
  using R = LzProductInfoDetail;
  using platform::json::Fields, platform::json::Key;
  return Fields(Key("unit_id", &R::UnitId), Key("unit_name", &R::UnitName), Key("temp_id", &R::TempId),
                Key("temp_name", &R::TempName), Key("temp_unit", &R::TempUnit), Key("pro_id", &R::ProId),
                Key("pro_cn_name", &R::ProCnName), Key("unit_value", &R::UnitValue), Key("unit_desc", &R::UnitDesc),
                Key("data_time", &R::DataTime), Key("upd_time", &R::UpdTime), Key("add_time", &R::AddTime),
                Key("display_time", &R::DisplayTime));
}

struct LzProductInfoDetailResp {
  std::string Msg;
  std::string Code;  // "1" means success
  std::vector<LzProductInfoDetail> Data;
  std::int64_t Pagesize = 0;
  // With 3 here, a next page number of 3 is still asked for and 4 is not; left at 0, it ends the
  // paging for any positive next number.
  std::int64_t Page = 0;  // the caller pages on while the next page number does not exceed it

  bool operator==(const LzProductInfoDetailResp&) const = default;
};
constexpr auto JsonFields(const LzProductInfoDetailResp*) {
  using R = LzProductInfoDetailResp;
  using platform::json::Fields, platform::json::Key;
  return Fields(Key("msg", &R::Msg), Key("code", &R::Code), Key("data", &R::Data), Key("pagesize", &R::Pagesize),
                Key("page", &R::Page));
}

// The members are all texts, the id included, whereas the indicator records hold their ids as
// 64-bit integers.
struct LzPriceInfo {
  std::string Standard;
  std::string ModelName;
  std::string Unit;
  std::string AreaName;
  std::string PriceType;
  std::string Memo;
  std::string Id;  // the provider's price id
  std::string ProductName;
  std::string MarketName;
  std::string ManufactureName;

  bool operator==(const LzPriceInfo&) const = default;
};
constexpr auto JsonFields(const LzPriceInfo*) {
  using R = LzPriceInfo;
  using platform::json::Fields, platform::json::Key;
  return Fields(Key("standard", &R::Standard), Key("modelName", &R::ModelName), Key("unit", &R::Unit),
                Key("areaName", &R::AreaName), Key("priceType", &R::PriceType), Key("memo", &R::Memo),
                Key("id", &R::Id), Key("productName", &R::ProductName), Key("marketName", &R::MarketName),
                Key("manufactureName", &R::ManufactureName));
}

// Cannot share its envelope with LzProductInfoResp: Code is a number here, so a body with "1" in
// quotes fails to decode.
struct LzPriceInfoResp {
  std::string Msg;
  std::int64_t Code = 0;  // 1 means success
  std::vector<LzPriceInfo> Data;

  bool operator==(const LzPriceInfoResp&) const = default;
};
constexpr auto JsonFields(const LzPriceInfoResp*) {
  using R = LzPriceInfoResp;
  using platform::json::Fields, platform::json::Key;
  return Fields(Key("msg", &R::Msg), Key("code", &R::Code), Key("data", &R::Data));
}

// Prices and dates stay as the texts received, so "12.50" keeps its last zero and no binary
// rounding enters. A price that is empty or not numeric passes decoding; the reader has to allow
// for that when converting it.
struct LzPriceData {
  std::string Id;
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

  bool operator==(const LzPriceData&) const = default;
};
constexpr auto JsonFields(const LzPriceData*) {
  using R = LzPriceData;
  using platform::json::Fields, platform::json::Key;
  return Fields(Key("id", &R::Id), Key("priceDate", &R::PriceDate), Key("memo", &R::Memo), Key("price", &R::Price),
                Key("cnyPrice", &R::CnyPrice), Key("zsyPrice", &R::ZsyPrice), Key("zshPrice", &R::ZshPrice),
                Key("lowPrice", &R::LowPrice), Key("highPrice", &R::HighPrice), Key("risePrice", &R::RisePrice),
                Key("tonPrice", &R::TonPrice), Key("priceType", &R::PriceType), Key("updateDate", &R::UpdateDate));
}

struct LzPriceDataResp {
  std::string Msg;
  std::int64_t Code = 0;  // 1 means success
  std::vector<LzPriceData> Data;

  bool operator==(const LzPriceDataResp&) const = default;
};
constexpr auto JsonFields(const LzPriceDataResp*) {
  using R = LzPriceDataResp;
  using platform::json::Fields, platform::json::Key;
  return Fields(Key("msg", &R::Msg), Key("code", &R::Code), Key("data", &R::Data));
}

// A result without an error says only that the body had the expected shape; a refusal by the
// provider shows in Code, to be checked next. The records own their texts, so the buffer behind
// body may go once the call has returned.
platform::Result<LzProductInfoResp> DecodeLzProductInfoResp(std::string_view body);
platform::Result<LzProductInfoDetailResp> DecodeLzProductInfoDetailResp(std::string_view body);
platform::Result<LzPriceInfoResp> DecodeLzPriceInfoResp(std::string_view body);
platform::Result<LzPriceDataResp> DecodeLzPriceDataResp(std::string_view body);

}  // namespace tovrel_tools::http
