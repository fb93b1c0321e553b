// Template messages against the WeChat stand-in: the exact bodies, one request per recipient, the
// failure handler's alert and lines, and no secret in anything written.
#include "services/wechat_template.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/time/clock.h"
#include "support/wechat_fixture.h"

namespace {

using services::OpenIdList;
using testsupport::WechatTest;

// Every test starts with a stored token, so sending needs no renewal until a test moves the clock
// past its expiry or clears the table.
class TemplateTest : public WechatTest {
 protected:
  void SetUp() override {
    WechatTest::SetUp();
    // A token still serves in its expiry second: 600 seconds on it is used, 601 seconds on it is
    // renewed, hence the advances of 601 below.
    StoreToken(kToken, nowSeconds() + 600);
  }
  static long long nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(platform::Now().time_since_epoch()).count();
  }
  // Sends fixed texts to the given recipients and returns the service's error. Standard output is
  // captured on every call and handed over if console is set. The remark holds &, < and > so that
  // their escaping shows in the body.
  platform::Error frequency(const std::vector<OpenIdList>& to, std::string* console = nullptr) {
    testing::internal::CaptureStdout();
    auto err =
        services::SendWxMsgWithFrequency("数据录入提醒", "钢材库存", "每周 周三 10:30:00", "R&D <周报> 该更新了", to);
    const std::string out = testing::internal::GetCapturedStdout();
    if (console) *console = out;
    return err;
  }
  static constexpr const char* kToken = "stored-token-5c1d2e3f4a5b6c7d";
};

TEST_F(TemplateTest, BothTemplatesAreSentByteForByte) {
  std::string console;
  ASSERT_FALSE(frequency({{"open-id-1"}}, &console));
  EXPECT_EQ(console, "line 21 <nil> \n");
  ASSERT_FALSE(services::SendWxMsgWithCompanyRemind("您有【1】 客户将于30天后到期，请注意查看", "到期前30天提醒",
                                                    "2021-04-08", "客户：A&B <Ltd>；状态：正式\n", {{"open-id-2"}}));
  const std::string frequencyBody =
      std::string(
          "{\"data\":{\"first\":{\"color\":\"#173177\",\"value\":\"数据录入提醒\"},"
          "\"keyword1\":{\"color\":\"#173177\",\"value\":\"钢材库存\"},"
          "\"keyword2\":{\"color\":\"#173177\",\"value\":\"每周 周三 10:30:00\"},"
          "\"remark\":{\"color\":\"#173177\",\"value\":\"R\\u0026D \\u003c周报\\u003e 该更新了\"}},"
          "\"template_id\":\"") +
      testsupport::kTemplateId + "\",\"touser\":\"open-id-1\"}";
  // The call's arguments land in first, productname, date and remark, but date sorts to the front
  // here. The remark's final line break travels as \n.
  const std::string remindBody =
      std::string(
          "{\"data\":{\"date\":{\"color\":\"#173177\",\"value\":\"2021-04-08\"},"
          "\"first\":{\"color\":\"#173177\",\"value\":\"您有【1】 客户将于30天后到期，请注意查看\"},"
          "\"productname\":{\"color\":\"#173177\",\"value\":\"到期前30天提醒\"},"
          "\"remark\":{\"color\":\"#173177\",\"value\":\"客户：A\\u0026B \\u003cLtd\\u003e；状态：正式\\n\"}},"
          "\"template_id\":\"") +
      testsupport::kRemindTemplateId + "\",\"touser\":\"open-id-2\"}";
  EXPECT_EQ(wx().SendBodies(), (std::vector<std::string>{frequencyBody, remindBody}));
  for (const auto& r : wx().SendRequests()) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, std::string("/cgi-bin/message/template/send?access_token=") + kToken);
    EXPECT_EQ(r.content_type, "application/json");
  }
  const auto log = world().TaskLog();
  // Three lines for each message to one recipient: the start, the body sent and the raw answer.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], "services SendMsg");
  EXPECT_EQ(log[1], "One SendData:" + frequencyBody);
  EXPECT_EQ(log[2], "SendResult:{\"errcode\":0,\"errmsg\":\"ok\",\"msgid\":1001}");
}

// The second recipient's request arrives but gets no answer. That ends the loop, so the third is
// not tried, yet the caller gets no error and no alert is mailed; the failure is printed on the
// console.
TEST_F(TemplateTest, ASilentSecondRecipientEndsTheSendingWithoutAnError) {
  wx().ScriptSend({200, "{\"errcode\":0,\"errmsg\":\"ok\",\"msgid\":1}", false});
  wx().ScriptSend({200, "", true});
  std::string console;
  EXPECT_FALSE(frequency({{"first-open-id"}, {"second-open-id"}, {"third-open-id"}}, &console));
  ASSERT_EQ(wx().SendBodies().size(), 2u);
  EXPECT_NE(wx().SendBodies()[1].find("\"touser\":\"second-open-id\""), std::string::npos);
  // The failed address is shown without its token.
  EXPECT_TRUE(console.starts_with("send err: Post \"https://127.0.0.1:")) << console;
  // The quote right after the path shows that the whole query was cut from the address.
  EXPECT_NE(console.find("/cgi-bin/message/template/send\": "), std::string::npos) << console;
  EXPECT_TRUE(console.ends_with("\nline 21 <nil> \n")) << console;
  EXPECT_EQ(console.find(kToken), std::string::npos);
  EXPECT_TRUE(world().AlertMails().empty());
}

TEST_F(TemplateTest, AnswersThatAreNotSuccessAreOnlyShownInTheirLines) {
  struct Case {
    const char* name;
    testsupport::WechatStandIn::Answer answer;
    const char* consolePart;
  };
  const std::vector<Case> cases = {
      {"WeChat refuses", {200, "{\"errcode\":40003,\"errmsg\":\"invalid openid\"}", false}, ""},
      {"not JSON", {502, "<html>bad gateway</html>", false}, "send err: json: body is not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the task log too, so that each case can expect exactly three lines.
    world().Reset();
    wx().ScriptSend(c.answer);
    std::string console;
    EXPECT_FALSE(frequency({{"open-id"}}, &console));
    EXPECT_NE(console.find(c.consolePart), std::string::npos) << console;
    const auto log = world().TaskLog();
    ASSERT_EQ(log.size(), 3u);
    // The answer is logged as received, even when it does not decode.
    EXPECT_EQ(log[2], "SendResult:" + c.answer.body);
    EXPECT_TRUE(world().AlertMails().empty());
  }
}

// A text from the database that is not valid UTF-8 still makes a message: the bad byte is sent as
// U+FFFD, to every recipient.
TEST_F(TemplateTest, AnInvalidByteIsSentAsAReplacementCharacter) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(services::SendWxMsgWithCompanyRemind("f", "k1", "k2", "bad \xff byte", {{"a"}, {"b"}}));
  (void)testing::internal::GetCapturedStdout();
  const auto sent = wx().SendRequests();
  ASSERT_EQ(sent.size(), 2u);
  // One bad byte becomes three, EF BF BD. The space after \xBD matters to the compiler: b is a hex
  // digit and would otherwise join the escape.
  for (const auto& request : sent)
    EXPECT_NE(request.body.find("bad \xEF\xBF\xBD byte"), std::string::npos) << request.body;
}

// The token is fetched whether or not there are recipients, so an empty list still costs one token
// request and stores the new token.
TEST_F(TemplateTest, AnEmptyListStillRenewsAnExpiredToken) {
  clock().Advance(std::chrono::seconds(601));
  EXPECT_FALSE(frequency({}));
  EXPECT_EQ(wx().TokenRequests().size(), 1u);
  EXPECT_TRUE(wx().SendRequests().empty());
  EXPECT_EQ(world().defaultDb().QueryValue("SELECT access_token FROM wx_token"), wx().IssuedTokens().at(0));
}

TEST_F(TemplateTest, ATokenFailureIsMailedWithTheLocalTime) {
  Exec(world().defaultDb(), "RENAME TABLE wx_token TO wx_token_away");
  std::string console;
  const auto err = frequency({{"open-id"}}, &console);
  // Put back before the first ASSERT, which on failure would leave the test at once with the table
  // still renamed.
  Exec(world().defaultDb(), "RENAME TABLE wx_token_away TO wx_token");
  ASSERT_TRUE(err);
  EXPECT_TRUE(wx().Requests().empty());
  EXPECT_EQ(console, "line 21 " + err.text() + " GetWxAccessToken Err:" + err.text() + "\n");
  const auto mails = world().AlertMails();
  ASSERT_EQ(mails.size(), 1u);
  testsupport::ExpectAlert(mails[0], "发送模版消息失败【Orvane-task】2021-03-09 08:30:00",
                           "GetWxAccessToken Err:" + err.text() + ";Err:" + err.text());
  // One of the three lines is the token read's own entry; the sender's failure line comes last.
  const auto log = world().TaskLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2], "发送模版消息失败,Err:" + err.text());
}

// A refusal with status 200 is no error to the token call, which returns an empty token. The
// sender then stops without an alert, unlike after the failed read above.
TEST_F(TemplateTest, NoTokenIssuedSendsNothingAndMailsNobody) {
  clock().Advance(std::chrono::seconds(601));
  wx().ScriptToken({200, "{\"errcode\":40001,\"errmsg\":\"invalid credential\"}", false});
  std::string console;
  EXPECT_FALSE(frequency({{"open-id"}}, &console));
  EXPECT_TRUE(console.ends_with("line 21 <nil> accessToken is empty\n")) << console;
  EXPECT_TRUE(wx().SendRequests().empty());
  EXPECT_TRUE(world().AlertMails().empty());
  // The expiry reminder has no closing console line.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(services::SendWxMsgWithCompanyRemind("f", "k1", "k2", "r", {{"open-id"}}));
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("line 21"), std::string::npos);
}

TEST_F(TemplateTest, NoSecretOrTokenReachesAnyOutput) {
  clock().Advance(std::chrono::seconds(601));  // renewal: the secret goes to WeChat
  // A silent send makes an error that quotes the address, whose query held the fresh token.
  wx().ScriptSend({200, "", true});
  std::string console;
  EXPECT_FALSE(frequency({{"open-id"}}, &console));
  // A failed renewal too, whose error is mailed.
  Exec(world().defaultDb(), "DELETE FROM wx_token");
  // The token request's address holds the app secret, so this error text is the one that could
  // carry it into the mail.
  wx().ScriptToken({200, "", true});
  std::string console2;
  EXPECT_TRUE(frequency({{"open-id"}}, &console2));
  ASSERT_EQ(wx().IssuedTokens().size(), 1u);
  std::string written = console + console2;
  for (const auto& line : world().TaskLog()) written += line + "\n";
  const auto mails = world().AlertMails();
  ASSERT_EQ(mails.size(), 1u);
  written += mails[0].subject + mails[0].html;
  // Proves that the failed renewal's error is in the collected text, so the searches below have
  // something to search.
  EXPECT_NE(written.find("GetWxToken Err:"), std::string::npos);
  for (const std::string& secret :
       {std::string(kToken), wx().IssuedTokens()[0], std::string(testsupport::kWxAppSecret)}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(written.find(secret), std::string::npos) << written;
  }
}

}  // namespace
