// `run companyRemind` and `run oneMinute` as child processes in a scratch folder, configured for the
// scratch databases, the two local mailboxes and the WeChat stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/time/clock.h"
#include "support/process.h"
#include "support/test_program.h"
#include "support/wechat_fixture.h"
#include "utils/week_day.h"

namespace {

using testsupport::ProcessResult;
using testsupport::SqlText;
using testsupport::WechatTest;

const std::string kProg = testsupport::TestProgram("wechat_run_prog");

class WechatRunTest : public WechatTest {
 protected:
  // Writes the configuration anew on each call and starts the program in the scratch folder, where
  // it finds conf/app.conf. An empty now leaves ORVANE_TEST_NOW out of the variables passed, so
  // the test program falls back to the system clock.
  ProcessResult run(const std::string& program, const std::string& key, const std::string& now = "") {
    // The database and WeChat lines must stay after the [test] header, since in this format a key
    // belongs to the section above it.
    testsupport::WriteFile(dir_.path() / "conf" / "app.conf",
                           "RunMode = prod\nhttpaddr = 127.0.0.1\nhttpport = 1\nrun_mode = test\n\n[test]\n" +
                               world().DatabaseLines() + world().SectionLines(wx().url()));
    std::vector<std::string> env;
    if (!now.empty()) env.push_back("ORVANE_TEST_NOW=" + now);
    return testsupport::RunProcess({program, "run", key}, dir_.path(), env);
  }
  // Everything the child wrote, but the query log (which logs statement arguments).
  std::string written(const ProcessResult& r) {
    std::string all = r.out + r.err;
    // The iterator throws when the folder does not exist, so written() can only be used after a
    // run that has created its log folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path() / "tovrellog")) {
      if (entry.is_regular_file()) all += testsupport::ReadFile(entry.path());
    }
    for (const auto& mail : world().AlertMails()) all += mail.subject + mail.html;
    return all;
  }
  testsupport::TempDir dir_{"orvane-wechat-run"};
};

TEST_F(WechatRunTest, CompanyRemindMailsAndMessagesTheSeller) {
  StoreToken("run-token-0f1e2d3c4b5a", 4102444800);
  // The seller is linked through two values: admin id 1 is the product's seller_id, and the mobile
  // number matches the WeChat user whose open id receives the message.
  AddAdmin(1, "张三", "13800000001", "zhang@example.com");
  AddWxUser(101, "13800000001", "seller-open-id");
  Exec(world().defaultDb(), "INSERT INTO company (company_id, company_name) VALUES (1, 'A&B <Ltd>')");
  Exec(world().defaultDb(),
       "INSERT INTO company_product (company_id, product_id, status, end_date, seller_id) "
       "VALUES (1, 11, '正式', '2021-04-08', 1)");
  // 2021-03-09 plus 30 days is 2021-04-08, the product's end date: 22 days to the end of March and
  // 8 in April.
  const auto r = run(kProg, "companyRemind", "2021-03-09 08:30:00");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\n0 1 13800000001\n"), std::string::npos) << r.out;
  const auto mails = world().ReportMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcpt_tos, std::vector<std::string>{"zhang@example.com"});
  EXPECT_NE(mails[0].html.find("<tr><td>A&amp;B &lt;Ltd&gt;</td><td>2021-04-08</td><td>张三</td><td>正式</td></tr>"),
            std::string::npos)
      << mails[0].html;
  // Compares the whole list, so a second message or a different order of JSON keys fails as well.
  EXPECT_EQ(
      wx().SendBodies(),
      std::vector<std::string>{
          std::string(
              "{\"data\":{\"date\":{\"color\":\"#173177\",\"value\":\"2021-04-08\"},"
              "\"first\":{\"color\":\"#173177\",\"value\":\"您有【1】 客户将于30天后到期，请注意查看\"},"
              "\"productname\":{\"color\":\"#173177\",\"value\":\"到期前30天提醒\"},"
              "\"remark\":{\"color\":\"#173177\",\"value\":\"客户：A\\u0026B \\u003cLtd\\u003e；状态：正式\\n\"}},"
              "\"template_id\":\"") +
          testsupport::kRemindTemplateId + "\",\"touser\":\"seller-open-id\"}"});
  EXPECT_EQ(written(r).find("run-token-0f1e2d3c4b5a"), std::string::npos);
}

TEST_F(WechatRunTest, OneMinuteRenewsTheTokenAndSendsTheDueReminders) {
  StoreToken("expired-run-token-77aa", 1);
  // Today comes from the database because the record count below is filtered by its CURDATE(). A
  // date taken from this machine could differ around midnight or in another zone.
  const std::string today = world().rddpDb().QueryValue("SELECT CURDATE()");
  const auto date = platform::ParseDate(today).value();
  // Sets this process's clock so that GetWeekDay names the same day the child will see. At 10:29
  // the reminders set for 10:30 are one minute ahead.
  At(date.year, date.month, date.day, 10, 29);
  const std::string week = utils::GetWeekDay();
  AddAdmin(7, "录入员", "13700000007", "");
  AddWxUser(70, "13700000007", "entry-open-id");
  // A weekly notice time is the weekday's name and a time, a monthly one the day number with 日 and
  // a time. The day has no leading zero, as in 9日 10:30:00.
  Exec(world().edbDb(),
       "INSERT INTO edbinfo (TRADE_CODE, SEC_NAME, frequency, notice_time, user_id) VALUES "
       "('W001', '周度指标', '周度', " +
           SqlText(week + " 10:30:00") +
           ", 7), "
           "('M001', '月度指标', '月度', " +
           SqlText(std::to_string(date.day) + "日 10:30:00") + ", 7)");
  const auto r = run(kProg, "oneMinute", today + " 10:29:00");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  ASSERT_EQ(wx().SendBodies().size(), 2u);
  EXPECT_NE(wx().SendBodies()[0].find("\"value\":\"每周 " + week + " 10:30:00\""), std::string::npos);
  EXPECT_NE(wx().SendBodies()[1].find("\"value\":\"每月 " + std::to_string(date.day) + "日 10:30:00\""),
            std::string::npos);
  // One token serves both messages, and the stored token must be the one issued, so the expired
  // one has been replaced.
  ASSERT_EQ(wx().IssuedTokens().size(), 1u);
  EXPECT_EQ(world().defaultDb().QueryValue("SELECT access_token FROM wx_token"), wx().IssuedTokens()[0]);
  EXPECT_EQ(world().rddpDb().QueryValue("SELECT COUNT(*) FROM edbinfo_send_msg_record WHERE create_time=CURDATE()"),
            "1");
  const std::string all = written(r);
  for (const std::string& secret : {wx().IssuedTokens()[0], std::string(testsupport::kWxAppSecret)}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

// No rows are seeded here, so both tasks run with nothing to send. That still counts as success:
// exit status 0, with the reason printed.
TEST_F(WechatRunTest, TheServiceBinaryRunsBothTasks) {
  const auto remind = run(ORVANE_SERVICE_BINARY, "companyRemind");
  EXPECT_EQ(remind.exit_status, 0) << remind.out << remind.err;
  const auto minute = run(ORVANE_SERVICE_BINARY, "oneMinute");
  EXPECT_EQ(minute.exit_status, 0) << minute.out << minute.err;
  EXPECT_NE(minute.out.find("FrequencyByWeek Err: 没有需要推送的数据，FrequencyByWeek\n"), std::string::npos)
      << minute.out;
  EXPECT_NE(minute.out.find("FrequencyByMonth Err: 没有需要推送的数据\n"), std::string::npos) << minute.out;
  // With nothing due, WeChat is not contacted at all, not even for a token.
  EXPECT_TRUE(wx().Requests().empty());
}

}  // namespace
