// The weekly and monthly data-entry reminders, minute by minute through a fixed clock, against the
// three scratch databases and the WeChat stand-in.
#include "services/frequency.h"

#include <gtest/gtest.h>

#include "platform/time/clock.h"
#include "support/wechat_fixture.h"
#include "utils/week_day.h"

namespace {

using testsupport::SqlText;
using testsupport::WechatTest;

class FrequencyTest : public WechatTest {
 protected:
  void SetUp() override {
    WechatTest::SetUp();
    seed();
  }
  // The token and the person entering the values: admin 7, bound to WeChat through the mobile number.
  void seed() {
    StoreToken("entry-token-9a8b7c6d5e4f", 4102444800);
    AddAdmin(7, "录入员", "13700000007", "");
    AddWxUser(70, "13700000007", "entry-open-id");
  }
  // Empty tables, a fresh stand-in and the seed again, for the next case of a table.
  void fresh() {
    world().Reset();
    wx_ = std::make_unique<testsupport::WechatStandIn>(world().certs());
    world().Configure(wx().url());
    seed();
  }
  void AddIndicator(const std::string& code, const std::string& frequency, const std::string& notice, long userId = 7) {
    Exec(world().edbDb(), "INSERT INTO edbinfo (TRADE_CODE, SEC_NAME, frequency, notice_time, user_id) VALUES (" +
                              SqlText(code) + ", " + SqlText("指标" + code) + ", " + SqlText(frequency) + ", " +
                              SqlText(notice) + ", " + std::to_string(userId) + ")");
  }
  // The database's own date: the once-a-day test compares with DATE(NOW()) of the server.
  platform::Date serverToday() { return platform::ParseDate(world().rddpDb().QueryValue("SELECT CURDATE()")).value(); }
  void AtTime(platform::Date d, int hour, int minute) { At(d.year, d.month, d.day, hour, minute); }
  // The keyword2 of every message sent so far.
  std::vector<std::string> dueTexts() {
    std::vector<std::string> out;
    for (const auto& body : wx().SendBodies()) {
      out.push_back(nlohmann::json::parse(body)["data"]["keyword2"]["value"]);
    }
    return out;
  }
};

TEST_F(FrequencyTest, AWeeklyReminderGoesOutOnceAtTheFirstMinuteThatReachesIt) {
  const platform::Date today = serverToday();
  AtTime(today, 10, 28);
  const std::string week = utils::GetWeekDay();
  AddIndicator("W001", "周度", week + " 10:30:00");
  std::vector<std::string> consoles;
  for (int minute : {28, 29, 30, 31}) {
    AtTime(today, 10, minute);
    std::string console;
    ASSERT_FALSE(Captured(services::FrequencyByWeek, &console));
    consoles.push_back(console);
  }
  EXPECT_EQ(dueTexts(), std::vector<std::string>{"每周 " + week + " 10:30:00"});
  const auto body = nlohmann::json::parse(wx().SendBodies().at(0));
  EXPECT_EQ(body["touser"], "entry-open-id");
  EXPECT_EQ(body["data"]["first"]["value"], "数据录入提醒");
  EXPECT_EQ(body["data"]["keyword1"]["value"], "指标W001");
  EXPECT_EQ(body["data"]["remark"]["value"], "指标W001该更新了");
  EXPECT_EQ(consoles[0], "nowWeekDay: " + week + "\nweekVal: " + week + "  nowWeek: " + week + "\n");
  EXPECT_EQ(consoles[1], "nowWeekDay: " + week + "\nweekVal: " + week + "  nowWeek: " + week + "\nline 21 <nil> \n");
  for (int i : {2, 3}) EXPECT_EQ(consoles[i], "nowWeekDay: " + week + "\n7 W001 当天已发送\n");
  EXPECT_EQ(world().rddpDb().QueryRows("SELECT user_id, trade_code, create_time FROM edbinfo_send_msg_record"),
            (testsupport::TextRows{{"7", "W001", platform::FormatDate(today)}}));
  const auto log = world().TaskLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "W001:不在推送消息时间范围内");
}

TEST_F(FrequencyTest, AValueEnteredTodayStopsTheWeeklyReminder) {
  const platform::Date today = serverToday();
  AtTime(today, 10, 30);
  AddIndicator("W002", "周度", utils::GetWeekDay() + " 10:30:00");
  Exec(world().edbDb(), "INSERT INTO edbdata (TRADE_CODE, DT, CLOSE) VALUES ('W002', " +
                            SqlText(platform::FormatDate(today)) + ", 1.5)");
  ASSERT_FALSE(Captured(services::FrequencyByWeek));
  EXPECT_TRUE(wx().Requests().empty());
  EXPECT_EQ(world().TaskLog(), std::vector<std::string>{"W002 :当天数据已录入，无需提醒"});
}

// Each notice time against the runs that find it due (the hours and minutes of the run, on the 15th).
TEST_F(FrequencyTest, AMonthlyNoticeIsDueInTheWindowOfTheRunsAroundIt) {
  struct Case {
    const char* notice;
    std::vector<std::pair<int, int>> runs;
    size_t sends;
  };
  const std::vector<Case> cases = {
      {"15日 10:00:00", {{9, 58}, {9, 59}, {10, 0}, {10, 1}, {10, 2}}, 3},
      {"15日 10:00:30", {{9, 59}, {10, 0}, {10, 1}, {10, 2}}, 2},
      {"15 23:59:00", {{23, 57}, {23, 58}, {23, 59}}, 1},  // no wrap at midnight
      {"05日 07:00:00", {{7, 0}}, 0},                      // another day of the month
      {"15日 06:58:59", {{7, 0}}, 0},                      // before the first run's window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    fresh();
    AddIndicator("M001", "月度", c.notice);
    for (auto [hour, minute] : c.runs) {
      At(2021, 3, 15, hour, minute);
      EXPECT_FALSE(Captured(services::FrequencyByMonth));
    }
    EXPECT_EQ(wx().SendBodies().size(), c.sends);
    for (const auto& due : dueTexts()) EXPECT_EQ(due, std::string("每月 ") + c.notice);
    // The monthly run keeps no record.
    EXPECT_EQ(world().rddpDb().QueryValue("SELECT COUNT(*) FROM edbinfo_send_msg_record"), "0");
  }
}

TEST_F(FrequencyTest, AMonthlyIndicatorForAnotherDayIsPassedOver) {
  AddIndicator("M003", "月度", "3日 10:00:00");
  AddIndicator("M020", "月度", "20日 10:00:00");
  At(2021, 3, 20, 10, 0);
  std::string console;
  EXPECT_FALSE(Captured(services::FrequencyByMonth, &console));
  ASSERT_EQ(wx().SendBodies().size(), 1u);
  EXPECT_EQ(dueTexts()[0], "每月 20日 10:00:00");
  EXPECT_EQ(console, "line 21 <nil> \n");
}

// Malformed notice times and missing recipients: the run stops with its text, in the handler's lines.
TEST_F(FrequencyTest, EveryStopIsReportedByTheHandler) {
  struct Case {
    const char* run;  // "week" or "month"
    std::string notice;
    long userId;
    std::string stop;
  };
  At(2021, 3, 15, 10, 0);
  const std::string week = utils::GetWeekDay();
  const std::vector<Case> cases = {
      {"week", week + " 10:30", 7, "NoticeTime 参数错误,noticeTime:" + week + " 10:30"},
      {"week", week + "  10:00:00", 7, "noticeStr 参数错误: noticeStr:"},
      {"week", week, 7, "NoticeTime 参数错误: " + week},
      {"week", week + "x 10:00:00", 7, "不是当前日期，不需要发送消息: weekVal:" + week + "x; nowWeek:" + week},
      {"week", week + " 10:aa:00", 7, "cannot read \"aa\" as an integer"},
      {"month", " 10:00:00", 7, "NoticeTime 参数错误: NoticeTime: 10:00:00;monthStr:"},
      {"month", "日 10:00:00", 7, "weekVal 参数错误: monthVal:"},
      {"month", "十五日 10:00:00", 7, "cannot read \"十五\" as an integer"},
      {"month", "15日 10:00", 7, "NoticeTime 参数错误,noticeTime:15日 10:00"},
      {"month", "15日 10:00:00", 8, "openId is empty"},             // staff without a mobile number
      {"month", "15日 10:00:00", 9, "<QuerySeter> no row found"},   // a mobile without a WeChat user
      {"month", "15日 10:00:00", 71, "openId is empty"},            // no such admin: a WeChat user id, unbound
      {"month", "15日 10:00:00", 72, "<QuerySeter> no row found"},  // neither
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice + " " + std::to_string(c.userId));
    fresh();
    AddAdmin(8, "无手机", "", "");
    AddAdmin(9, "无微信", "13900000009", "");
    AddWxUser(71, "NULL", "NULL");
    const bool weekly = std::string(c.run) == "week";
    AddIndicator("X001", weekly ? "周度" : "月度", c.notice, c.userId);
    AddIndicator("X002", weekly ? "周度" : "月度", weekly ? week + " 10:00:00" : "15日 10:00:00");
    std::string console;
    const auto err = Captured(weekly ? services::FrequencyByWeek : services::FrequencyByMonth, &console);
    EXPECT_EQ(err.text(), c.stop);
    const std::string name = weekly ? "FrequencyByWeek" : "FrequencyByMonth";
    EXPECT_TRUE(console.ends_with(name + " Err: " + c.stop + "\n")) << console;
    EXPECT_EQ(world().TaskLog().back(), name + " err: " + c.stop);
    // The indicators after the stop wait for the next minute.
    EXPECT_TRUE(wx().SendRequests().empty());
  }
}

TEST_F(FrequencyTest, EmptyListsEndBothRunsAndOneMinuteGoesOnRegardless) {
  At(2021, 3, 15, 10, 0);
  AddIndicator("M015", "月度", "15日 10:00:00");
  std::string console;
  EXPECT_FALSE(Captured(services::OneMinute, &console));
  EXPECT_NE(console.find("FrequencyByWeek Err: 没有需要推送的数据，FrequencyByWeek\n"), std::string::npos) << console;
  EXPECT_EQ(world().TaskLog().at(0), "FrequencyByWeek err: 没有需要推送的数据，FrequencyByWeek");
  EXPECT_EQ(wx().SendBodies().size(), 1u);
  Exec(world().edbDb(), "DELETE FROM edbinfo");
  world().Reset();
  EXPECT_TRUE(Captured(services::FrequencyByMonth, &console));
  EXPECT_EQ(console, "FrequencyByMonth Err: 没有需要推送的数据\n");
}

}  // namespace
