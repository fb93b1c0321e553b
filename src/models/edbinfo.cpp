/*
 * Reads which hand-entered indicators are due a notice and counts their values for a date. Both
 * list queries go through one helper that switches to `edb`, binds the arguments and collects the
 * rows; the count does the same steps itself for a single number.
 */
#include "models/edbinfo.h"

#include <string_view>

#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {
namespace {

using tovrel_tools::orm::NewOrm;

// Arguments fill the question marks from left to right, so their order must follow the SQL text.
// The alias switch comes before Raw, and an error at either step returns an empty list with it.
template <class... A>
platform::Result<std::vector<EdbInfo>> queryEdbInfo(std::string_view sql, const A&... args) {
  auto o = NewOrm();
  std::vector<EdbInfo> rows;
  if (auto err = o.Using("edb")) return {{}, err};
  if (auto err = o.Raw(std::string(sql), args...).QueryRows(rows).err) return {{}, err};
  return {std::move(rows), {}};
}

}  // namespace

// The comparison with '' also drops rows whose notice_time is NULL, since NULL<>'' is not true in
// SQL.
constexpr Statement kGetEdbInfoByFrequency{"GetEdbInfoByFrequency", "edb",
                                           "SELECT * FROM edbinfo WHERE frequency=? AND notice_time<>'' "};
platform::Result<std::vector<EdbInfo>> GetEdbInfoByFrequency(const std::string& frequency) {
  return queryEdbInfo(kGetEdbInfoByFrequency.sql, frequency);
}

// MySQL's left() counts characters, not bytes: `周三 10:30:00` gives `周三`, so weekDay must be
// exactly that two-character form.
constexpr Statement kGetEdbInfoByFrequencyWeek{
    "GetEdbInfoByFrequencyWeek", "edb",
    "SELECT * FROM edbinfo WHERE frequency=? AND notice_time<>'' AND left(notice_time,2)=? "};
platform::Result<std::vector<EdbInfo>> GetEdbInfoByFrequencyWeek(const std::string& frequency,
                                                                 const std::string& weekDay) {
  return queryEdbInfo(kGetEdbInfoByFrequencyWeek.sql, frequency, weekDay);
}

constexpr Statement kGetEdbdataCount{"GetEdbdataCount", "edb",
                                     "SELECT COUNT(1) AS count FROM edbdata WHERE TRADE_CODE=? AND DT=? "};
// COUNT yields one row even when nothing matches, so a missing value comes back as 0 without an
// error.
platform::Result<std::int64_t> GetEdbdataCount(const std::string& tradeCode, const std::string& nowDate) {
  auto o = NewOrm();
  std::int64_t count{};
  if (auto err = o.Using("edb")) return {{}, err};
  if (auto err = o.Raw(std::string(kGetEdbdataCount.sql), tradeCode, nowDate).QueryRow(count)) return {{}, err};
  return {count, {}};
}

std::span<const Statement> EdbinfoStatements() {
  static constexpr Statement kAll[] = {kGetEdbInfoByFrequency, kGetEdbInfoByFrequencyWeek, kGetEdbdataCount};
  return kAll;
}

}  // namespace models
