#include "models/edbinfo.h"

#include <string_view>

#include "tovrel_tools/orm/raw_set.h"

namespace models {
namespace {

using tovrel_tools::orm::NewOrm;

template <class... A>
platform::Result<std::vector<EdbInfo>> queryEdbInfo(std::string_view sql, const A&... args) {
  auto o = NewOrm();
  platform::Result<std::vector<EdbInfo>> result;
  if ((result.err = o.Using("edb"))) return result;
  result.err = o.Raw(std::string(sql), args...).QueryRows(result.value).err;
  return result;
}

}  // namespace

platform::Result<std::vector<EdbInfo>> GetEdbInfoByFrequency(const std::string& frequency) {
  constexpr std::string_view sql = "SELECT * FROM edbinfo WHERE frequency=? AND notice_time<>'' ";
  return queryEdbInfo(sql, frequency);
}

platform::Result<std::vector<EdbInfo>> GetEdbInfoByFrequencyWeek(const std::string& frequency,
                                                                 const std::string& weekDay) {
  constexpr std::string_view sql =
      "SELECT * FROM edbinfo WHERE frequency=? AND notice_time<>'' AND left(notice_time,2)=? ";
  return queryEdbInfo(sql, frequency, weekDay);
}

platform::Result<std::int64_t> GetEdbdataCount(const std::string& tradeCode, const std::string& nowDate) {
  constexpr std::string_view sql = "SELECT COUNT(1) AS count FROM edbdata WHERE TRADE_CODE=? AND DT=? ";
  auto o = NewOrm();
  platform::Result<std::int64_t> result;
  if ((result.err = o.Using("edb"))) return result;
  result.err = o.Raw(std::string(sql), tradeCode, nowDate).QueryRow(result.value);
  return result;
}

}  // namespace models
