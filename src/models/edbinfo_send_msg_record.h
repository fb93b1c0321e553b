// The weekly entry reminders sent (table edbinfo_send_msg_record, alias rddp): one row per reminder,
// so that an indicator is reminded once a day. The table keeps the date of create_time alone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct EdbinfoSendMsgRecord {
  std::int64_t Id = 0;
  std::int64_t UserId = 0;
  std::string TradeCode;
  tovrel_tools::orm::Time CreateTime{};  // the moment of sending
};
ORM_MODEL(EdbinfoSendMsgRecord, ORM_FIELD(Id, "column(id);pk"), ORM_FIELD(UserId, ""), ORM_FIELD(TradeCode, ""),
          ORM_FIELD(CreateTime, ""));

// Reminders sent today (by the database's date) to the user for the indicator.
platform::Result<std::int64_t> GetEdbinfoSendMsgCount(std::int64_t userId, const std::string& tradeCode);

platform::Error AddEdbinfoSendMsgRecord(EdbinfoSendMsgRecord& item);

}  // namespace models
