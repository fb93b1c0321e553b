// The stored WeChat access token: reuse up to its expiry second, renewal from the stand-in, and every
// failure of the read, the request, the answer and the store.
#include "services/wechat_token.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/time/clock.h"
#include "support/hostile_answers.h"
#include "support/service_config.h"
#include "support/wechat_fixture.h"

namespace {

using testsupport::TextRows;
using testsupport::WechatStandIn;
using testsupport::WechatTest;

class WxTokenTest : public WechatTest {
 protected:
  long long nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(platform::Now().time_since_epoch()).count();
  }
  TextRows tokenRows() {
    return world().defaultDb().QueryRows("SELECT access_token, expires_in FROM wx_token ORDER BY id");
  }
  platform::Result<std::string> get(std::string* console = nullptr) {
    platform::Result<std::string> r;
    testing::internal::CaptureStdout();
    r = services::GetWxAccessToken();
    const std::string out = testing::internal::GetCapturedStdout();
    if (console) *console = out;
    return r;
  }
};

TEST_F(WxTokenTest, AStoredTokenServesUpToItsExpirySecondAndIsRenewedInAllRowsAfter) {
  const long long t = nowSeconds();
  StoreToken("stored-token-one", t);
  StoreToken("stored-token-two", t + 99);  // a second row is rewritten too: the update has no condition
  auto r = get();
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value, "stored-token-one");
  EXPECT_TRUE(wx().Requests().empty());

  clock().Advance(std::chrono::seconds(1));
  std::string console;
  r = get(&console);
  ASSERT_FALSE(r.err) << r.err.text();
  ASSERT_EQ(wx().IssuedTokens().size(), 1u);
  const std::string fresh = wx().IssuedTokens()[0];
  EXPECT_EQ(r.value, fresh);
  const std::string expiry = std::to_string(t + 1 + 7200);
  EXPECT_EQ(tokenRows(), (TextRows{{fresh, expiry}, {fresh, expiry}}));
  // The request carries the keys in their order and the values as they are.
  ASSERT_EQ(wx().Requests().size(), 1u);
  EXPECT_EQ(wx().Requests()[0].target, std::string("/cgi-bin/token?grant_type=client_credential&appid=") +
                                           testsupport::kWxAppId + "&secret=" + testsupport::kWxAppSecret);
  // The answer is shown without its token.
  EXPECT_EQ(console, "result {\"access_token\":\"\",\"expires_in\":7200}\n");
}

TEST_F(WxTokenTest, TheFirstRenewalInsertsOneRowThatLaterCallsReuse) {
  auto r = get();
  ASSERT_FALSE(r.err) << r.err.text();
  ASSERT_EQ(wx().IssuedTokens().size(), 1u);
  EXPECT_EQ(tokenRows(), (TextRows{{r.value, std::to_string(nowSeconds() + 7200)}}));
  clock().Advance(std::chrono::seconds(7200));
  auto again = get();
  EXPECT_EQ(again.value, r.value);
  EXPECT_EQ(wx().Requests().size(), 1u);
}

// Every way a renewal can fail, with what the caller and the task log see and what is stored.
TEST_F(WxTokenTest, FailuresLeaveTheStoredStateAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool wantErr;
    const char* errPart;  // part of the error text
    const char* logPart;  // start of the one task log line expected, "" for none
    size_t requests;
  };
  const std::vector<Case> cases = {
      {"read of wx_token refused", [this] { Exec(world().defaultDb(), "RENAME TABLE wx_token TO wx_token_away"); },
       true, "wx_token", "Get wxToken Err:", 0},
      {"WeChat gives no answer",
       [this] {
         wx().ScriptToken({200, "", true});
       },
       true, "Get \"https://127.0.0.1:", "GetWxToken Err:Get \"https://127.0.0.1:", 1},
      {"answer is not JSON",
       [this] {
         wx().ScriptToken({502, "<html>bad gateway</html>", false});
       },
       true, "json: body is not valid JSON", "", 1},
      {"answer of the wrong kind",
       [this] {
         wx().ScriptToken({200, "{\"expires_in\":\"soon\"}", false});
       },
       true, "expires_in", "", 1},
      // The token key written with an escape passes the text filter and reaches the parsed walk.
      {"answer nested 80,000 deep",
       [this] {
         wx().ScriptToken({200, testsupport::DeepTokenAnswer(80'000), false});
       },
       true, "json: body is not valid JSON: nested deeper than 512 levels", "", 1},
      {"WeChat refuses",
       [this] {
         wx().ScriptToken({200, "{\"errcode\":40013,\"errmsg\":\"invalid appid\"}", false});
       },
       false, "", "GetWxToken fail result:{\"errcode\":40013,\"errmsg\":\"invalid appid\"}", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world().Reset();
    wx_ = std::make_unique<WechatStandIn>(world().certs());
    world().Configure(wx().url());
    StoreToken("expired-token", nowSeconds() - 1);
    c.arrange();
    auto r = get();
    EXPECT_EQ(bool(r.err), c.wantErr) << r.err.text();
    EXPECT_NE(r.err.text().find(c.errPart), std::string::npos) << r.err.text();
    EXPECT_EQ(r.value, "");
    EXPECT_EQ(wx().Requests().size(), c.requests);
    const auto log = world().TaskLog();
    if (std::string(c.logPart).empty()) {
      EXPECT_TRUE(log.empty()) << log[0];
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_TRUE(log[0].starts_with(c.logPart)) << log[0];
    }
    EXPECT_EQ(r.err.text().find(testsupport::kWxAppSecret), std::string::npos);
    Exec(world().defaultDb(), "RENAME TABLE IF EXISTS wx_token_away TO wx_token");
    EXPECT_EQ(tokenRows(), (TextRows{{"expired-token", std::to_string(nowSeconds() - 1)}}));
  }
}

TEST_F(WxTokenTest, AStoreFailureReturnsTheNewTokenWithTheError) {
  Exec(world().defaultDb(),
       "CREATE TRIGGER refuse_token BEFORE INSERT ON wx_token FOR EACH ROW SIGNAL SQLSTATE '45000' SET "
       "MESSAGE_TEXT = 'token store refused'");
  auto r = get();
  ASSERT_TRUE(r.err);
  EXPECT_NE(r.err.text().find("token store refused"), std::string::npos) << r.err.text();
  ASSERT_EQ(wx().IssuedTokens().size(), 1u);
  EXPECT_EQ(r.value, wx().IssuedTokens()[0]);
  EXPECT_TRUE(tokenRows().empty());
  EXPECT_TRUE(world().TaskLog().empty());
}

// An app secret holding every sign that ends a value in a query or a quoted address: WeChat gets it
// whole, and not a byte of it reaches the error text, the task log or standard output.
TEST_F(WxTokenTest, AnAppSecretWithQuerySignsTravelsEncodedAndIsNeverShown) {
  const std::string secret = "Wx2'x\"y%+&=; \xc3\xbc\xe7\xa7\x98z";
  std::string section = world().SectionLines(wx().url());
  section.replace(section.find(testsupport::kWxAppSecret), std::string(testsupport::kWxAppSecret).size(), secret);
  testsupport::ApplyConfig("run_mode = test\n[test]\n" + section);

  std::string console;
  auto r = get(&console);
  ASSERT_FALSE(r.err) << r.err.text();
  ASSERT_EQ(wx().Requests().size(), 1u);
  EXPECT_EQ(wx().Requests()[0].target, std::string("/cgi-bin/token?grant_type=client_credential&appid=") +
                                           testsupport::kWxAppId +
                                           "&secret=Wx2%27x%22y%25%2B%26%3D%3B%20%C3%BC%E7%A7%98z");

  world().Reset();
  StoreToken("expired-token", nowSeconds() - 1);
  wx().ScriptToken({200, "", true});
  r = get(&console);
  ASSERT_TRUE(r.err);
  const auto log = world().TaskLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("GetWxToken Err:Get \"https://127.0.0.1:")) << log[0];
  for (const std::string& written : {r.err.text(), log[0], console}) {
    SCOPED_TRACE(written);
    for (const std::string piece : {"y%+&=", "\xc3\xbc", "%C3%BC", "Wx2"})
      EXPECT_EQ(written.find(piece), std::string::npos);
  }
  world().Configure(wx().url());
}

}  // namespace
