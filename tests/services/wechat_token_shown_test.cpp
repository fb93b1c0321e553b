// A token answer whose key is written with escapes still names the token: the answer is printed
// with the token emptied and the key as it decodes, and the token is used and stored all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/wechat_token.h"
#include "support/wechat_fixture.h"

namespace {

using testsupport::TextRows;
using testsupport::WechatTest;

class WxTokenShownTest : public WechatTest {};

TEST_F(WxTokenShownTest, AKeyWrittenWithEscapesHasItsTokenEmptiedWherePrinted) {
  struct Case {
    const char* key;    // as sent
    const char* shown;  // as decoded
  };
  const std::vector<Case> cases = {
      {"access\\u005ftoken", "access_token"},
      {"\\u0061ccess_token", "access_token"},
      {"ACCESS\\u005FTOKEN", "ACCESS_TOKEN"},
  };
  const std::string token = "Escaped-Key-Token-0123456789abcdef";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    world().Reset();
    wx().ScriptToken({200, std::string("{\"") + c.key + "\":\"" + token + "\",\"expires_in\":7200}", false});
    testing::internal::CaptureStdout();
    const auto r = services::GetWxAccessToken();
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value, token);
    EXPECT_EQ(console, std::string("result {\"") + c.shown + "\":\"\",\"expires_in\":7200}\n");
    EXPECT_EQ(world().defaultDb().QueryValue("SELECT access_token FROM wx_token"), token);
  }
}

}  // namespace
