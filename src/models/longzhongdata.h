// Values of the provider indicators (table longzhongdata, alias edb): one row per indicator and
// date, identified by longzhonginfo_id and dt.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct Longzhongdata {
  std::int64_t LongzhongdataId = 0;
  std::int64_t LongzhonginfoId = 0;
  std::string TradeCode;
  std::string Dt;
  double Close = 0;
  tovrel_tools::orm::Time CreateTime{};
  tovrel_tools::orm::Time ModifyTime{};
  std::string UnitDesc;
  std::string UpdTime;
  std::string AddTime;
  std::string DisplayTime;
};
ORM_MODEL(Longzhongdata, ORM_FIELD(LongzhongdataId, "column(longzhongdata_id);pk"), ORM_FIELD(LongzhonginfoId, ""),
          ORM_FIELD(TradeCode, ""), ORM_FIELD(Dt, ""), ORM_FIELD(Close, ""), ORM_FIELD(CreateTime, ""),
          ORM_FIELD(ModifyTime, ""), ORM_FIELD(UnitDesc, ""), ORM_FIELD(UpdTime, ""), ORM_FIELD(AddTime, ""),
          ORM_FIELD(DisplayTime, ""));

// The stored values of one indicator on one date.
platform::Result<std::int64_t> GetLongzhongdataCount(std::int64_t longzhonginfoId, const std::string& dt);

platform::Error AddLongzhongdata(Longzhongdata& item);

// Overwrites close and the four texts of the value of item.LongzhonginfoId on item.Dt; the database
// stamps modify_time.
platform::Error ModifyLongzhongdata(const Longzhongdata& item);

}  // namespace models
