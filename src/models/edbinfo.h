// Hand-entered indicators (table edbinfo) and their values (table edbdata), both on the alias edb and
// read only: which indicators carry a notice time, and whether today's value is in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct EdbInfo {
  std::int64_t UserId = 0;  // an admin id, or else a wx_user id: who enters the values
  std::string SecName;      // 指标名称
  std::string NoticeTime;   // 周三 10:30:00 (weekly), 15日 10:00:00 (monthly); empty: never
  std::string Frequency;    // 周度, 月度
  std::string TradeCode;    // 指标编码
};
ORM_MODEL(EdbInfo, ORM_FIELD(UserId, ""), ORM_FIELD(SecName, "column(SEC_NAME);description(指标名称)"),
          ORM_FIELD(NoticeTime, ""), ORM_FIELD(Frequency, ""),
          ORM_FIELD(TradeCode, "column(TRADE_CODE);description(指标编码)"));

// Indicators of a frequency that have a notice time.
platform::Result<std::vector<EdbInfo>> GetEdbInfoByFrequency(const std::string& frequency);
// The same, only those whose notice time starts with the weekday name given (its first two characters).
platform::Result<std::vector<EdbInfo>> GetEdbInfoByFrequencyWeek(const std::string& frequency,
                                                                 const std::string& weekDay);

// Values of an indicator dated `nowDate` (year-month-day).
platform::Result<std::int64_t> GetEdbdataCount(const std::string& tradeCode, const std::string& nowDate);

}  // namespace models
