#include "platform/json/json_encode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::json {
namespace {

TEST(JsonEncodeTest, KeysInByteOrderAtEveryLevelWithoutBlanks) {
  nlohmann::json message;
  message["template_id"] = "T";
  message["data"]["remark"] = {{"value", "r"}, {"color", "#173177"}};
  message["data"]["first"] = {{"value", "数据录入提醒"}, {"color", "#173177"}};
  message["touser"] = "o1";
  message["Zeta"] = 1;
  auto r = Encode(message);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value,
            "{\"Zeta\":1,\"data\":{\"first\":{\"color\":\"#173177\",\"value\":\"数据录入提醒\"},"
            "\"remark\":{\"color\":\"#173177\",\"value\":\"r\"}},\"template_id\":\"T\",\"touser\":\"o1\"}");
}

TEST(JsonEncodeTest, HtmlSignsAreEscaped) {
  auto r = Encode(nlohmann::json{{"a<b>", "x & <y>"}});
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value, R"({"a\u003cb\u003e":"x \u0026 \u003cy\u003e"})");
}

// A text that is not UTF-8 (a peer's stray byte in an error text) still encodes: each bad byte
// becomes U+FFFD, in keys and values alike, and the valid bytes around it stay as they are.
TEST(JsonEncodeTest, InvalidBytesBecomeTheReplacementCharacter) {
  struct Case {
    const char* name;
    std::string key, value;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"one byte", "a", "bad \xff byte", "{\"a\":\"bad \xEF\xBF\xBD byte\"}"},
      {"two bytes", "a", "\xff\xfe", "{\"a\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
      {"in a key, beside Chinese", "k\xc0", "数据", "{\"k\xEF\xBF\xBD\":\"数据\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Encode(nlohmann::json{{c.key, c.value}});
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.value, c.encoded);
  }
}

}  // namespace
}  // namespace platform::json
