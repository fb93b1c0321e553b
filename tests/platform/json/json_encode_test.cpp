#include "platform/json/json_encode.h"

#include <gtest/gtest.h>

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

TEST(JsonEncodeTest, InvalidUtf8IsAnError) {
  auto r = Encode(nlohmann::json{{"a", std::string("\xff\xfe")}});
  EXPECT_TRUE(r.err);
}

}  // namespace
}  // namespace platform::json
