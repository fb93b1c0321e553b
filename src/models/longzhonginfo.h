// The catalogue of provider indicators (table longzhonginfo, alias edb), with this system's own
// codes. Updated by unitid and temp_id; found again by unitid and classify_name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/longzhongdata.h"
#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct Longzhonginfo {
  std::int64_t LongzhonginfoId = 0;
  std::string TradeCode;
  std::string SecName;
  std::string Frequency;
  std::int64_t ClassifyId = 0;
  std::string ClassifyName;
  std::string Unit;
  tovrel_tools::orm::Time CreateTime{};
  std::string Remark;
  std::string IsNormal;
  std::string LastModifyDate;
  std::int64_t Unitid = 0;
  std::int64_t TempId = 0;
  std::string TempName;
  tovrel_tools::orm::Time ModifyTime{};
};
ORM_MODEL(Longzhonginfo, ORM_FIELD(LongzhonginfoId, "column(longzhonginfo_id);pk"), ORM_FIELD(TradeCode, ""),
          ORM_FIELD(SecName, ""), ORM_FIELD(Frequency, ""), ORM_FIELD(ClassifyId, ""), ORM_FIELD(ClassifyName, ""),
          ORM_FIELD(Unit, ""), ORM_FIELD(CreateTime, ""), ORM_FIELD(Remark, ""), ORM_FIELD(IsNormal, ""),
          ORM_FIELD(LastModifyDate, ""), ORM_FIELD(Unitid, ""), ORM_FIELD(TempId, ""), ORM_FIELD(TempName, ""),
          ORM_FIELD(ModifyTime, ""));

// A read-only view of a catalogue row (not registered).
struct LongzhonginfoList {
  std::int64_t LongzhonginfoId = 0;
  std::string TradeCode;
  std::string SecName;
  std::string Frequency;
  std::int64_t ClassifyId = 0;
  std::string ClassifyName;
  std::string Unit;
  std::string IsNormal;
  std::string LastModifyDate;
  std::int64_t Unitid = 0;
};
ORM_MODEL(LongzhonginfoList, ORM_FIELD(LongzhonginfoId, "column(longzhonginfo_id);pk"), ORM_FIELD(TradeCode, ""),
          ORM_FIELD(SecName, ""), ORM_FIELD(Frequency, ""), ORM_FIELD(ClassifyId, ""), ORM_FIELD(ClassifyName, ""),
          ORM_FIELD(Unit, ""), ORM_FIELD(IsNormal, ""), ORM_FIELD(LastModifyDate, ""), ORM_FIELD(Unitid, ""));

// Indicators of one classification with one provider id.
platform::Result<std::int64_t> GetLongzhonginfoCount(std::int64_t classifyId, std::int64_t unitid);
// Indicators of that name, in any classification.
platform::Result<std::int64_t> GetLongzhonginfoBySecNameCount(const std::string& secName);
// The largest id, 0 for an empty table.
platform::Result<std::int64_t> GetLongzhonginfoMaxId();
// Inserts the indicator; the value is the new id.
platform::Result<std::int64_t> AddLongzhonginfo(Longzhonginfo& item);
// Updates the row of item.Unitid and item.TempId (none matching is no error); the database stamps
// modify_time.
platform::Error ModifyLongzhonginfo(const Longzhonginfo& item);
// Every indicator, in the database's order.
platform::Result<std::vector<LongzhonginfoList>> GetLongzhonginfoList();
// The indicator with provider id `unitId` under the classification named `classifyName`, read into a
// value record of which its id and code are used; or the no-row error.
platform::Result<Longzhongdata> GetLongzhonginfoByUnitId(const std::string& classifyName, std::int64_t unitId);

}  // namespace models
