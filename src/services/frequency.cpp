#include "services/frequency.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "models/admin.h"
#include "models/edbinfo.h"
#include "models/edbinfo_send_msg_record.h"
#include "models/no_row.h"
#include "models/wx_user.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "services/frequency_notice_time.h"
#include "services/wechat_template.h"
#include "utils/file_log.h"
#include "utils/week_day.h"

namespace services {
namespace {

using platform::Error;

std::int64_t secondsOfDay(platform::TimePoint t) {
  const auto lt = platform::ToLocal(t);
  return lt.hour * 3600 + lt.minute * 60 + lt.second;
}

// Due when the notice time lies within a minute either side of now. The window does not wrap at
// midnight: at 23:59 its upper end is 0 and nothing is due.
bool isDue(std::int64_t noticeSeconds) {
  using std::chrono::minutes;
  const std::int64_t from = secondsOfDay(platform::Now() - minutes(1));
  const std::int64_t to = secondsOfDay(platform::Now() + minutes(1));
  return from <= noticeSeconds && noticeSeconds <= to;
}

Error userInfoMissing(const std::string& what) { return Error("用户信息不存在：" + what); }

// The open id of the person responsible: the administrator of that id by mobile number, or else the
// WeChat user of that id.
platform::Result<std::string> findOpenId(std::int64_t userId) {
  auto admin = models::GetAdminByAdminId(userId);
  if (admin.err && !models::IsNoRow(admin.err)) return {{}, admin.err};
  std::string openId;
  if (!admin.err) {
    const std::string& mobile = admin.value.Mobile;
    if (!mobile.empty()) {
      auto user = models::GetWxUserByMobile(mobile);
      if (user.err) return {{}, user.err};
      if (!user.value) return {{}, userInfoMissing("mobile:" + mobile)};
      openId = user.value->OpenId;
    }
  } else {
    auto user = models::GetWxUserByUserId(userId);
    if (user.err) return {{}, user.err};
    if (!user.value) return {{}, userInfoMissing("userId:" + std::to_string(userId))};
    openId = user.value->OpenId;
  }
  if (openId.empty()) return {{}, Error("openId is empty")};
  return {std::move(openId), {}};
}

// Finds the recipient and sends the reminder; an error stops the run.
Error sendReminder(const models::EdbInfo& item, const std::string& every) {
  auto openId = findOpenId(item.UserId);
  if (openId.err) return openId.err;
  return SendWxMsgWithFrequency("数据录入提醒", item.SecName, every + item.NoticeTime, item.SecName + "该更新了",
                                {{openId.value}});
}

// One weekly indicator; an error stops the run.
Error weeklyItem(const models::EdbInfo& item, const std::string& nowWeek, const std::string& today) {
  auto entered = models::GetEdbdataCount(item.TradeCode, today);
  if (entered.err) return entered.err;
  if (entered.value > 0) {
    utils::FileLog.Info("%s :当天数据已录入，无需提醒", item.TradeCode);
    return {};
  }
  auto sent = models::GetEdbinfoSendMsgCount(item.UserId, item.TradeCode);
  if (sent.err) {
    platform::ConsoleLine("GetEdbinfoSendMsgCount Err:" + sent.err.text());
    return sent.err;
  }
  if (sent.value > 0) {
    platform::ConsoleLine(item.UserId, item.TradeCode, "当天已发送");
    return {};
  }
  auto parts = SplitNoticeTime(item.NoticeTime);
  if (parts.err) return parts.err;
  auto weekVal = NoticeWeekVal(parts.value[0]);
  if (weekVal.err) return weekVal.err;
  platform::ConsoleLine("weekVal:", weekVal.value, " nowWeek:", nowWeek);
  if (weekVal.value != nowWeek) {
    return Error("不是当前日期，不需要发送消息: weekVal:" + weekVal.value + "; nowWeek:" + nowWeek);
  }
  auto seconds = NoticeSecondsOfDay(parts.value[1], item.NoticeTime);
  if (seconds.err) return seconds.err;
  if (!isDue(seconds.value)) {
    utils::FileLog.Info("%s:不在推送消息时间范围内", item.TradeCode);
    return {};
  }
  if (auto err = sendReminder(item, "每周 ")) return err;
  models::EdbinfoSendMsgRecord record;
  record.UserId = item.UserId;
  record.TradeCode = item.TradeCode;
  record.CreateTime = platform::Now();
  return models::AddEdbinfoSendMsgRecord(record);
}

// One monthly indicator; an error stops the run. An indicator for another day of the month is passed
// over like one not due, so that indicators after it in the list are still looked at.
Error monthlyItem(const models::EdbInfo& item) {
  auto parts = SplitNoticeTime(item.NoticeTime);
  if (parts.err) return parts.err;
  auto monthVal = NoticeMonthVal(parts.value[0], item.NoticeTime);
  if (monthVal.err) return monthVal.err;
  if (monthVal.value.day != platform::Today().day) return {};
  auto seconds = NoticeSecondsOfDay(parts.value[1], item.NoticeTime);
  if (seconds.err) return seconds.err;
  if (!isDue(seconds.value)) return {};
  return sendReminder(item, "每月 ");
}

Error runWeekly() {
  const std::string nowWeek = utils::GetWeekDay();
  platform::ConsoleLine("nowWeekDay:", nowWeek);
  auto list = models::GetEdbInfoByFrequencyWeek("周度", nowWeek);
  if (list.err) {
    platform::ConsoleLine("GetFrequencyByDay err:", list.err.text());
    return list.err;
  }
  if (list.value.empty()) return Error("没有需要推送的数据，FrequencyByWeek");
  const std::string today = platform::FormatDate(platform::Today());
  for (const auto& item : list.value) {
    if (auto err = weeklyItem(item, nowWeek, today)) return err;
  }
  return {};
}

Error runMonthly() {
  auto list = models::GetEdbInfoByFrequency("月度");
  if (list.err) {
    platform::ConsoleLine("GetFrequencyByDay err:", list.err.text());
    return list.err;
  }
  if (list.value.empty()) return Error("没有需要推送的数据");
  for (const auto& item : list.value) {
    if (auto err = monthlyItem(item)) return err;
  }
  return {};
}

// The runs' failure handler: the reason on standard output and in the task log, no mail.
Error reportStop(const char* run, Error err) {
  if (err) {
    platform::ConsoleLine(std::string(run) + " Err:", err.text());
    utils::FileLog.Info(std::string(run) + " err: %s", err.text());
  }
  return err;
}

}  // namespace

platform::Error FrequencyByWeek() { return reportStop("FrequencyByWeek", runWeekly()); }
platform::Error FrequencyByMonth() { return reportStop("FrequencyByMonth", runMonthly()); }

platform::Error OneMinute() {
  // Each run reports its own stop; the monthly run goes ahead whatever the weekly one found.
  (void)FrequencyByWeek();
  (void)FrequencyByMonth();
  return {};
}

}  // namespace services
