#include "platform/json/json_record.h"

#include <gtest/gtest.h>

namespace platform::json {
namespace {

struct Item {
  std::int64_t Id = 0;
  std::string Name;
};
constexpr auto JsonFields(const Item*) { return Fields(Key("id", &Item::Id), Key("name", &Item::Name)); }

struct Reply {
  std::string Code;
  int Count = 0;
  double Value = 0;
  bool Done = false;
  std::vector<Item> Items;
  Item Main;
  std::string Kept = "before";
};
constexpr auto JsonFields(const Reply*) {
  return Fields(Key("code", &Reply::Code), Key("count", &Reply::Count), Key("value", &Reply::Value),
                Key("done", &Reply::Done), Key("items", &Reply::Items), Key("main", &Reply::Main),
                Key("kept", &Reply::Kept));
}

TEST(JsonRecordTest, FillsFieldsByKeyIgnoringLetterCaseAndUnknownKeys) {
  auto r = Decode<Reply>(R"({"CODE":"1","Count":3,"vAlUe":2.5,"done":true,"extra":{"deep":[1,2]},
                             "items":[{"ID":7,"name":"a"},{"id":9}],"main":{"Name":"m"}})");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value.Code, "1");
  EXPECT_EQ(r.value.Count, 3);
  EXPECT_DOUBLE_EQ(r.value.Value, 2.5);
  EXPECT_TRUE(r.value.Done);
  ASSERT_EQ(r.value.Items.size(), 2u);
  EXPECT_EQ(r.value.Items[0].Id, 7);
  EXPECT_EQ(r.value.Items[0].Name, "a");
  EXPECT_EQ(r.value.Items[1].Id, 9);
  EXPECT_EQ(r.value.Items[1].Name, "");
  EXPECT_EQ(r.value.Main.Name, "m");
  EXPECT_EQ(r.value.Kept, "before");
}

TEST(JsonRecordTest, ExactKeyWinsOverOneOfAnotherCase) {
  auto r = Decode<Reply>(R"({"Code":"upper","code":"exact"})");
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value.Code, "exact");
}

TEST(JsonRecordTest, NullLeavesTheFieldAsItWas) {
  auto r = Decode<Reply>(R"({"kept":null,"items":null,"count":null})");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value.Kept, "before");
  EXPECT_TRUE(r.value.Items.empty());
}

TEST(JsonRecordTest, IntegersKeepTheirFullRange) {
  auto r = Decode<Item>(R"({"id":9223372036854775807})");
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value.Id, INT64_MAX);
  r = Decode<Item>(R"({"id":-9223372036854775808})");
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value.Id, INT64_MIN);
}

TEST(JsonRecordTest, WrongKindsAreErrorsThatNameTheKey) {
  struct Case {
    const char* name;
    const char* body;
    const char* error;
  } cases[] = {
      {"number for text", R"({"code":1})", "json: key \"code\" must be a string, not a number"},
      {"text for number", R"({"count":"1"})", "json: key \"count\" must be a number, not a string"},
      {"fraction for integer", R"({"count":1.5})", "json: key \"count\" must be an integer, not 1.5"},
      {"exponent for integer", R"({"count":1e3})", "json: key \"count\" must be an integer, not 1000.0"},
      {"too big for int", R"({"count":2147483648})", "json: key \"count\" is out of range: 2147483648"},
      {"too big for int64", R"({"items":[{"id":9223372036854775808}]})",
       "json: key \"items[0].id\" is out of range: 9223372036854775808"},
      {"text for boolean", R"({"done":"true"})", "json: key \"done\" must be a boolean, not a string"},
      {"object for list", R"({"items":{}})", "json: key \"items\" must be an array, not an object"},
      {"number in list", R"({"items":[{"id":1},2]})", "json: key \"items[1]\" must be an object, not a number"},
      {"nested wrong kind", R"({"main":{"name":false}})",
       "json: key \"main.name\" must be a string, not a boolean"},
      {"array body", R"([1,2])", "json: the body must be an object, not an array"},
      {"text body", R"("x")", "json: the body must be an object, not a string"},
      {"null body", "null", "json: the body must be an object, not null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Decode<Reply>(c.body);
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err.text(), c.error);
  }
}

TEST(JsonRecordTest, BodiesThatAreNotJsonAreErrors) {
  for (const char* body : {"", "<html><body>500 Internal Server Error</body></html>", "{\"code\":\"1\"",
                           "{\"code\":\"1\"} trailing", "{'code':'1'}"}) {
    SCOPED_TRACE(body);
    auto r = Decode<Reply>(body);
    ASSERT_TRUE(r.err);
    EXPECT_TRUE(r.err.text().starts_with("json: body is not valid JSON: ")) << r.err.text();
  }
}

}  // namespace
}  // namespace platform::json
