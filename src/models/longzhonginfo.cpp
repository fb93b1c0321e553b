#include "models/longzhonginfo.h"

#include <string_view>

#include "models/longzhong_edb.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

platform::Result<std::int64_t> GetLongzhonginfoCount(std::int64_t classifyId, std::int64_t unitid) {
  constexpr std::string_view sql = "SELECT COUNT(1) AS count FROM longzhonginfo WHERE classify_id=? AND unitid=? ";
  auto o = EdbOrm();
  platform::Result<std::int64_t> result;
  result.err = o.Raw(std::string(sql), classifyId, unitid).QueryRow(result.value);
  return result;
}

platform::Result<std::int64_t> GetLongzhonginfoBySecNameCount(const std::string& secName) {
  constexpr std::string_view sql = "SELECT COUNT(1) AS count FROM longzhonginfo WHERE sec_name=? ";
  auto o = EdbOrm();
  platform::Result<std::int64_t> result;
  result.err = o.Raw(std::string(sql), secName).QueryRow(result.value);
  return result;
}

platform::Result<std::int64_t> GetLongzhonginfoMaxId() {
  constexpr std::string_view sql = "SELECT MAX(longzhonginfo_id) AS count FROM longzhonginfo";
  auto o = EdbOrm();
  platform::Result<std::int64_t> result;
  result.err = o.Raw(std::string(sql)).QueryRow(result.value);  // NULL on an empty table reads as 0
  return result;
}

platform::Result<std::int64_t> AddLongzhonginfo(Longzhonginfo& item) {
  auto o = EdbOrm();
  return o.Insert(item);
}

platform::Error ModifyLongzhonginfo(const Longzhonginfo& item) {
  constexpr std::string_view sql =
      "UPDATE longzhonginfo SET sec_name = ?, unit = ?, frequency = ?, classify_id = ?, classify_name = ?, "
      "remark = ?, last_modify_date = ?, temp_name = ?, is_normal = ?, modify_time=NOW() WHERE unitid = ? AND "
      "temp_id = ? ";
  auto o = EdbOrm();
  return o.Raw(std::string(sql), item.SecName, item.Unit, item.Frequency, item.ClassifyId, item.ClassifyName,
               item.Remark, item.LastModifyDate, item.TempName, item.IsNormal, item.Unitid, item.TempId)
      .Exec()
      .err;
}

platform::Result<std::vector<LongzhonginfoList>> GetLongzhonginfoList() {
  constexpr std::string_view sql = " SELECT * FROM longzhonginfo ";
  auto o = EdbOrm();
  platform::Result<std::vector<LongzhonginfoList>> result;
  result.err = o.Raw(std::string(sql)).QueryRows(result.value).err;
  return result;
}

platform::Result<Longzhongdata> GetLongzhonginfoByUnitId(const std::string& classifyName, std::int64_t unitId) {
  constexpr std::string_view sql = "SELECT * FROM longzhonginfo WHERE unitid=? AND classify_name=?";
  auto o = EdbOrm();
  platform::Result<Longzhongdata> result;
  result.err = o.Raw(std::string(sql), unitId, classifyName).QueryRow(result.value);
  return result;
}

}  // namespace models
