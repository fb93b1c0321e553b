/*
 * Counts today's reminders for a user and indicator, and stores a new one. The two calls are
 * independent: the insert does not consult the count, so the caller checks for 0 before sending
 * and records afterwards.
 */
#include "models/edbinfo_send_msg_record.h"

#include <string_view>

#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

using tovrel_tools::orm::NewOrm;

// Equality with DATE(NOW()) matches because the column holds a bare date; with a time of day in
// it, only midnight would match. Two users reminded of one indicator are counted apart.
constexpr Statement kGetEdbinfoSendMsgCount{
    "GetEdbinfoSendMsgCount", "rddp",
    "SELECT COUNT(1) AS count FROM edbinfo_send_msg_record WHERE user_id=? AND trade_code=? AND "
    "create_time=DATE(NOW()) "};
platform::Result<std::int64_t> GetEdbinfoSendMsgCount(std::int64_t userId, const std::string& tradeCode) {
  auto o = NewOrm();
  std::int64_t count{};
  if (auto err = o.Using("rddp")) return {{}, err};
  if (auto err = o.Raw(std::string(kGetEdbinfoSendMsgCount.sql), userId, tradeCode).QueryRow(count)) return {{}, err};
  return {count, {}};
}

platform::Error AddEdbinfoSendMsgRecord(EdbinfoSendMsgRecord& item) {
  auto o = NewOrm();
  if (auto err = o.Using("rddp")) return err;
  return o.Insert(item).err;
}

std::span<const Statement> EdbinfoSendMsgRecordStatements() {
  static constexpr Statement kAll[] = {kGetEdbinfoSendMsgCount};
  return kAll;
}

}  // namespace models
