/*
 * Keeps the provider indicator catalogue: counts that show whether an indicator or name is already
 * present, the highest id, insert, update, and two ways of reading rows back. The functions share
 * no state, and each starts from its own `edb` handle. The checks and the writes are separate
 * statements, so a caller that counts and then inserts does so without a transaction here.
 */
#include "models/longzhonginfo.h"

#include <string_view>

#include "models/longzhong_edb.h"
#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

constexpr Statement kGetLongzhonginfoCount{
    "GetLongzhonginfoCount", "edb", "SELECT COUNT(1) AS count FROM longzhonginfo WHERE classify_id=? AND unitid=? "};
platform::Result<std::int64_t> GetLongzhonginfoCount(std::int64_t classifyId, std::int64_t unitid) {
  auto o = EdbOrm();
  std::int64_t count{};
  if (auto err = o.Raw(std::string(kGetLongzhonginfoCount.sql), classifyId, unitid).QueryRow(count)) return {{}, err};
  return {count, {}};
}

constexpr Statement kGetLongzhonginfoBySecNameCount{"GetLongzhonginfoBySecNameCount", "edb",
                                                    "SELECT COUNT(1) AS count FROM longzhonginfo WHERE sec_name=? "};
platform::Result<std::int64_t> GetLongzhonginfoBySecNameCount(const std::string& secName) {
  auto o = EdbOrm();
  std::int64_t count{};
  if (auto err = o.Raw(std::string(kGetLongzhonginfoBySecNameCount.sql), secName).QueryRow(count)) return {{}, err};
  return {count, {}};
}

// The maximum is not a row count: with ids 1, 2 and 7 it gives 7.
constexpr Statement kGetLongzhonginfoMaxId{"GetLongzhonginfoMaxId", "edb",
                                           "SELECT MAX(longzhonginfo_id) AS count FROM longzhonginfo"};
platform::Result<std::int64_t> GetLongzhonginfoMaxId() {
  auto o = EdbOrm();
  std::int64_t maxId{};
  // NULL on an empty table reads as 0
  if (auto err = o.Raw(std::string(kGetLongzhonginfoMaxId.sql)).QueryRow(maxId)) return {{}, err};
  return {maxId, {}};
}

platform::Result<std::int64_t> AddLongzhonginfo(Longzhonginfo& item) {
  auto o = EdbOrm();
  return o.Insert(item);
}

// Nine values are set, then unitid and temp_id select the row. trade_code is left out, so an
// indicator keeps the code it was inserted with even when its name or classification changes.
constexpr Statement kModifyLongzhonginfo{
    "ModifyLongzhonginfo", "edb",
    "UPDATE longzhonginfo SET sec_name = ?, unit = ?, frequency = ?, classify_id = ?, classify_name = ?, "
    "remark = ?, last_modify_date = ?, temp_name = ?, is_normal = ?, modify_time=NOW() WHERE unitid = ? AND "
    "temp_id = ? "};
platform::Error ModifyLongzhonginfo(const Longzhonginfo& item) {
  auto o = EdbOrm();
  return o
      .Raw(std::string(kModifyLongzhonginfo.sql), item.SecName, item.Unit, item.Frequency, item.ClassifyId,
           item.ClassifyName, item.Remark, item.LastModifyDate, item.TempName, item.IsNormal, item.Unitid, item.TempId)
      .Exec()
      .err;
}

// The list type has no field for create_time, remark, temp_id, temp_name or modify_time, though
// the query selects them. The whole table is read into memory.
constexpr Statement kGetLongzhonginfoList{"GetLongzhonginfoList", "edb", " SELECT * FROM longzhonginfo "};
platform::Result<std::vector<LongzhonginfoList>> GetLongzhonginfoList() {
  auto o = EdbOrm();
  std::vector<LongzhonginfoList> rows;
  if (auto err = o.Raw(std::string(kGetLongzhonginfoList.sql)).QueryRows(rows).err) return {{}, err};
  return {std::move(rows), {}};
}

constexpr Statement kGetLongzhonginfoByUnitId{"GetLongzhonginfoByUnitId", "edb",
                                              "SELECT * FROM longzhonginfo WHERE unitid=? AND classify_name=?"};
// The parameters run name then id, while the SQL wants unitid then classify_name, so the binding
// below swaps them. The record filled is the value type: Close and Dt have no catalogue column
// behind them and say nothing about a stored value.
platform::Result<Longzhongdata> GetLongzhonginfoByUnitId(const std::string& classifyName, std::int64_t unitId) {
  auto o = EdbOrm();
  Longzhongdata row;
  if (auto err = o.Raw(std::string(kGetLongzhonginfoByUnitId.sql), unitId, classifyName).QueryRow(row)) {
    return {{}, err};
  }
  return {std::move(row), {}};
}

// The array is static so that the returned span still points at live storage after the function
// ends. Its entries follow the order of the functions above.
std::span<const Statement> LongzhonginfoStatements() {
  static constexpr Statement kAll[] = {kGetLongzhonginfoCount, kGetLongzhonginfoBySecNameCount,
                                       kGetLongzhonginfoMaxId, kModifyLongzhonginfo,
                                       kGetLongzhonginfoList,  kGetLongzhonginfoByUnitId};
  return kAll;
}

}  // namespace models
