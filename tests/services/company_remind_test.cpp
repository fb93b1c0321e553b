// The morning expiry reminders against seeded sellers and contracts, the report mailbox and the
// WeChat stand-in.
#include "services/company_remind.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/time/clock.h"
#include "support/wechat_fixture.h"

namespace {

using testsupport::SqlText;
using testsupport::WechatTest;

class CompanyRemindTest : public WechatTest {
 protected:
  void SetUp() override {
    WechatTest::SetUp();
    // The token is stored after the base set-up and before each test body, so a usable one is in
    // place when a task starts to send.
    StoreToken("remind-token-1a2b3c4d5e6f", 4102444800);  // valid until 2100
  }
  void AddContract(long companyId, const std::string& name, long sellerId, const std::string& status,
                   const std::string& endDate) {
    // IGNORE lets a company that already exists stay as it is instead of failing the insert.
    Exec(world().defaultDb(), "INSERT IGNORE INTO company (company_id, company_name) VALUES (" +
                                  std::to_string(companyId) + ", " + SqlText(name) + ")");
    // The product row carries placeholder names for company and seller. Tests that expect the real
    // names thereby show that the task reads them from the company and staff rows. The product id
    // comes from the company id, for instance 21 for company 2.
    Exec(world().defaultDb(),
         "INSERT INTO company_product (company_id, product_id, company_name, status, end_date, seller_id, seller_name) "
         "VALUES (" +
             std::to_string(companyId) + ", " + std::to_string(companyId * 10 + 1) + ", 'product table name', " +
             SqlText(status) + ", " + SqlText(endDate) + ", " + std::to_string(sellerId) + ", 'seller table name')");
  }
  // A seller: staff with a seller role whose mobile has a bound WeChat user.
  void AddSeller(long id, const std::string& name, const std::string& email) {
    // The id becomes the last digit of the number, so ids from 1 to 9 give eleven digits. The same
    // mobile goes into the staff row and the WeChat user, and this is what links the two.
    const std::string mobile = "1380000000" + std::to_string(id);
    AddAdmin(id, name, mobile, email);
    AddWxUser(100 + id, mobile, "open-id-" + std::to_string(id));
  }
  // The (date, first line, remark) of each WeChat message sent, from the bodies received.
  std::vector<std::vector<std::string>> messages() {
    std::vector<std::vector<std::string>> out;
    for (const auto& body : wx().SendBodies()) {
      const auto j = nlohmann::json::parse(body);
      // Each row holds five values in this order: recipient, date, first line, product name and
      // remark. A body that is not valid JSON, or a value that is not a string, throws and fails
      // the test.
      out.push_back({j["touser"], j["data"]["date"]["value"], j["data"]["first"]["value"],
                     j["data"]["productname"]["value"], j["data"]["remark"]["value"]});
    }
    return out;
  }
};

// Counted from 9 March, 30 days lead to 2021-04-08, 15 to 2021-03-24 and 7 to 2021-03-16. The
// one-day reminder looks for contracts that end on the current day, 2021-03-09, which is why the
// contract ending on the 10th matches none.
TEST_F(CompanyRemindTest, FourHorizonsFromTheNinthOfMarch) {
  AddSeller(1, "张三", "zhang@example.com");
  AddContract(1, "甲公司", 1, "正式", "2021-04-08");
  AddContract(2, "乙公司", 1, "试用", "2021-04-08");  // the query puts trials first
  AddContract(3, "丙公司", 1, "试用", "2021-03-24");
  AddContract(4, "丁公司", 1, "正式", "2021-03-16");
  AddContract(5, "戊公司", 1, "正式", "2021-03-09");
  AddContract(6, "己公司", 1, "冻结", "2021-03-24");  // frozen and lost contracts are never reminded
  AddContract(7, "庚公司", 1, "流失", "2021-03-16");
  AddContract(8, "辛公司", 1, "正式", "2021-03-10");  // no horizon of today
  std::string console;
  ASSERT_FALSE(Captured(services::CompanyRemind, &console));
  // Only the first console line is compared: the seller's position from zero, the id and the
  // mobile.
  EXPECT_EQ(console.substr(0, console.find('\n') + 1), "0 1 13800000001\n");
  // One message goes out for each horizon that found contracts, from the longest to the shortest.
  // The number in brackets is the count of contracts, and the remark has one line for each.
  EXPECT_EQ(messages(), (std::vector<std::vector<std::string>>{
                            {"open-id-1", "2021-04-08", "您有【2】 客户将于30天后到期，请注意查看", "到期前30天提醒",
                             "客户：乙公司；状态：试用\n客户：甲公司；状态：正式\n"},
                            {"open-id-1", "2021-03-24", "您有【1】 客户将于15天后到期，请注意查看", "到期前15天提醒",
                             "客户：丙公司；状态：试用\n"},
                            {"open-id-1", "2021-03-16", "您有【1】 客户将于7天后到期，请注意查看", "到期前7天提醒",
                             "客户：丁公司；状态：正式\n"},
                            {"open-id-1", "2021-03-09", "您有【1】 客户将于1天后到期，请注意查看", "到期前1天提醒",
                             "客户：戊公司；状态：正式\n"}}));
  const auto mails = world().ReportMails();
  ASSERT_EQ(mails.size(), 4u);
  EXPECT_EQ(mails[0].rcpt_tos, std::vector<std::string>{"zhang@example.com"});
  // Only the start of the subject is compared, because more text follows the space.
  EXPECT_TRUE(mails[0].subject.starts_with("到期前30天提醒 ")) << mails[0].subject;
  EXPECT_EQ(
      mails[0].html,
      "<div><p>您有【2】 客户将于30天后到期，请注意查看</p><table border='1'><tr><td width='200'>30天后到期客户名称"
      "</td><td width='200'>到期日期</td><td width='200'>销售人员</td><td>客户类型</td></tr>"
      "<tr><td>乙公司</td><td>2021-04-08</td><td>张三</td><td>试用</td></tr>"
      "<tr><td>甲公司</td><td>2021-04-08</td><td>张三</td><td>正式</td></tr></table></br>");
  EXPECT_TRUE(mails[3].subject.starts_with("到期前1天提醒 ")) << mails[3].subject;
  // The one-day mail says 今天 in its opening sentence but 1天后 in the column heading, and the WeChat
  // message says 1天后 as well. The wording of mail and message therefore has to be checked
  // separately.
  EXPECT_TRUE(
      mails[3].html.starts_with("<div><p>您有【1】 客户将于今天后到期，请注意查看</p><table border='1'><tr>"
                                "<td width='200'>1天后到期客户名称</td>"))
      << mails[3].html;
  // Four pauses of five seconds, each after one reminder, whether it found anything or not.
  EXPECT_EQ(clock().Pauses(), std::vector<std::chrono::seconds>(4, std::chrono::seconds(5)));
  EXPECT_TRUE(world().AlertMails().empty());
}

TEST_F(CompanyRemindTest, NamesAreEscapedInTheMailAndUnchangedInTheMessage) {
  AddSeller(1, "O'Neil", "oneil@example.com");
  AddContract(1, "A&B <Ltd> \"X\"", 1, "正式", "2021-04-08");
  ASSERT_FALSE(Captured(services::CompanyRemind));
  const auto mails = world().ReportMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].html.find("<tr><td>A&amp;B &lt;Ltd&gt; &quot;X&quot;</td><td>2021-04-08</td><td>O&#39;Neil</td>"),
            std::string::npos)
      << mails[0].html;
  ASSERT_EQ(wx().SendBodies().size(), 1u);
  EXPECT_NE(wx().SendBodies()[0].find("\"value\":\"客户：A\\u0026B \\u003cLtd\\u003e \\\"X\\\"；状态：正式\\n\""),
            std::string::npos)
      << wx().SendBodies()[0];
}

TEST_F(CompanyRemindTest, ASellerWithoutMailGetsOnlyTheMessageAndOthersAreNotSellers) {
  AddSeller(1, "无邮箱", "");
  AddContract(1, "甲公司", 1, "正式", "2021-03-16");
  AddAdmin(2, "无微信", "13900000002", "nowx@example.com");  // no WeChat user: not a seller
  AddContract(2, "乙公司", 2, "正式", "2021-03-16");
  AddAdmin(3, "解绑", "13900000003", "unbound@example.com");
  // A WeChat user exists for this mobile but its open id is empty, which counts as not bound.
  AddWxUser(103, "13900000003", "");
  AddContract(3, "丙公司", 3, "正式", "2021-03-16");
  std::string console;
  ASSERT_FALSE(Captured(services::CompanyRemind, &console));
  EXPECT_TRUE(world().ReportMails().empty());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0][0], "open-id-1");
  // Four pauses are those of one seller, so the two other staff members were left out before the
  // reminders and not merely skipped when sending.
  EXPECT_EQ(clock().Pauses().size(), 4u);
}

TEST_F(CompanyRemindTest, AFailedReadSendsOneAlertAndTheOtherRemindersGoOn) {
  AddSeller(1, "张三", "zhang@example.com");
  AddContract(1, "甲公司", 1, "正式", "2021-03-16");
  AddContract(2, "乙公司", 1, "正式", "2021-03-09");
  // The contracts table is away while the 15-day reminder reads it.
  int pause = 0;
  // A pause follows each reminder, so the hook acts between them. The first pause comes after the
  // 30-day reminder and takes the table away, the 15-day read fails, and the second pause brings
  // the table back for the 7-day one. This needs a pause after a failed reminder too.
  clock().OnPause([&](std::chrono::seconds) {
    ++pause;
    if (pause == 1) Exec(world().defaultDb(), "RENAME TABLE company_product TO company_product_away");
    if (pause == 2) Exec(world().defaultDb(), "RENAME TABLE company_product_away TO company_product");
  });
  // The task returns no error for a failed reminder; the alert mail is what reports it. With no
  // error text to compare against, the checks below look at the start of the mail and the table
  // name.
  ASSERT_FALSE(Captured(services::CompanyRemind));
  const auto alerts = world().AlertMails();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0].html.starts_with("到期提醒失败：CompanyRemind;Err")) << alerts[0].html;
  EXPECT_NE(alerts[0].html.find("company_product"), std::string::npos) << alerts[0].html;
  EXPECT_TRUE(alerts[0].subject.starts_with("Orvane-task失败提醒test ")) << alerts[0].subject;
  EXPECT_EQ(world().ReportMails().size(), 2u);  // the 7-day and the one-day reminders
  EXPECT_EQ(wx().SendBodies().size(), 2u);
}

TEST_F(CompanyRemindTest, UnreadableSellersEndTheTaskWithItsAlert) {
  Exec(world().defaultDb(), "RENAME TABLE admin TO admin_away");
  const auto err = Captured(services::CompanyRemind);
  // The staff table is put back before the assertions, so that a failing one cannot leave it
  // missing.
  Exec(world().defaultDb(), "RENAME TABLE admin_away TO admin");
  ASSERT_TRUE(err);
  const auto alerts = world().AlertMails();
  ASSERT_EQ(alerts.size(), 1u);
  testsupport::ExpectAlert(alerts[0], "Orvane-task失败提醒test", "到期提醒失败：CompanyRemind;Err" + err.text());
  // The sellers are read before anything else is done, so this failure leaves no request and no
  // pause.
  EXPECT_TRUE(wx().Requests().empty());
  EXPECT_TRUE(clock().Pauses().empty());
}

TEST_F(CompanyRemindTest, ThreeSellersTakeAtLeastOneMinute) {
  for (long id = 1; id <= 3; ++id) AddSeller(id, "销售" + std::to_string(id), "");
  const auto start = platform::Now();
  std::string console;
  ASSERT_FALSE(Captured(services::CompanyRemind, &console));
  // Three sellers with four pauses of five seconds each make 60 seconds, even though there are no
  // contracts to report. The difference is exact because the time comes from the test clock, which
  // the pauses move forward.
  EXPECT_EQ(platform::Now() - start, std::chrono::seconds(60));
  EXPECT_EQ(console, "0 1 13800000001\n1 2 13800000002\n2 3 13800000003\n");
}

}  // namespace
