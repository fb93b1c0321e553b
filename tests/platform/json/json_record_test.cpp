/*
 * Checks how Decode turns a JSON body into a typed record, and which error it gives when it
 * cannot. The record types list their keys through JsonFields overloads, and the tests pass bodies
 * to Decode, look at the error first and only then read the value. They cover key matching, null,
 * integer ranges, wrong kinds with the exact error text, malformed bodies, the nesting bound, the
 * length of error texts and large strings.
 */
#include "platform/json/json_record.h"

#include <gtest/gtest.h>

#include "support/hostile_answers.h"

namespace platform::json {
namespace {

struct Item {
  std::int64_t Id = 0;
  std::string Name;
};
// The pointer serves only to select this overload by type. Keys are written here in the one
// spelling that counts as exact; others that differ in letter case match it less strongly.
constexpr auto JsonFields(const Item*) { return Fields(Key("id", &Item::Id), Key("name", &Item::Name)); }

// Count is a plain int beside the 64-bit Id of Item, so 2147483648 is already too big for it.
// Items and Main hold the same type, once in a list and once directly, which gives the two forms
// of path in errors: items[0].id and main.name.
struct Reply {
  std::string Code;
  int Count = 0;
  double Value = 0;
  bool Done = false;
  std::vector<Item> Items;
  Item Main;
  // Starts non-empty so that a field left alone can be told from one that was cleared.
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
  // The second element has no name key, so it keeps the default and takes nothing from the element
  // before it.
  EXPECT_EQ(r.value.Items[1].Name, "");
  EXPECT_EQ(r.value.Main.Name, "m");
  EXPECT_EQ(r.value.Kept, "before");
}

// Both keys match the field once letter case is ignored, so the value shows which of the two was
// taken.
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
  // A double cannot hold this number: 9223372036854775807 would round to 9223372036854775808.
  // Equality therefore shows that the digits did not pass through floating point.
  EXPECT_EQ(r.value.Id, INT64_MAX);
  r = Decode<Item>(R"({"id":-9223372036854775808})");
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value.Id, INT64_MIN);
}

// The whole text is compared, path included. Numbers are quoted as parsed, not as written, so 1e3
// appears as 1000.0; it is refused for an integer field although its value is whole. The last
// three cases fail at the body itself, where there is no key to name.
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
      {"nested wrong kind", R"({"main":{"name":false}})", "json: key \"main.name\" must be a string, not a boolean"},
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
    // Only the beginning is fixed, since what follows depends on where and how each body goes
    // wrong.
    EXPECT_TRUE(r.err.text().starts_with("json: body is not valid JSON: ")) << r.err.text();
  }
}

TEST(JsonRecordTest, NestingPastTheBoundIsADecodingErrorNotARecursion) {
  using testsupport::DeepArrays;
  // The enclosing object is a level of its own. With the bound at 512, 511 arrays inside it make
  // exactly 512 levels and pass, while 512 arrays make 513 and are refused.
  const std::string deepKept = "{\"code\":\"1\",\"x\":" + DeepArrays(kMaxDepth - 1) + "}";
  struct Case {
    const char* name;
    std::string body;
    bool refused;
  } cases[] = {
      {"at the bound", deepKept, false},
      {"one past the bound", "{\"code\":\"1\",\"x\":" + DeepArrays(kMaxDepth) + "}", true},
      {"80,000 levels", "{\"code\":\"1\",\"x\":" + DeepArrays(80'000) + "}", true},
      {"80,000 unclosed", "{\"x\":" + std::string(80'000, '['), true},
      // Brackets inside texts (escaped quotation marks included) are no nesting.
      {"brackets in texts", "{\"code\":\"\\\"" + std::string(80'000, '[') + "\"}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Decode<Reply>(c.body);
    if (c.refused) {
      ASSERT_TRUE(r.err);
      // The unclosed body must give this same text, so the depth has to be noticed before the
      // parser reaches the missing end.
      EXPECT_EQ(r.err.text(), "json: body is not valid JSON: nested deeper than 512 levels");
    } else {
      EXPECT_FALSE(r.err) << r.err.text();
    }
  }
}

TEST(JsonRecordTest, AParseErrorQuotesABoundedPieceOfTheBody) {
  // An unclosed text: the parser's message quotes what it read, which is the whole body.
  const std::string body = "{\"code\":\"" + std::string(100'000, 'y');
  auto r = Decode<Reply>(body);
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(r.err.text().starts_with("json: body is not valid JSON: ")) << r.err.text();
  // The body is over 100,000 bytes, so an error that quoted it whole would far exceed this. The 64
  // allows for the words around a quoted piece of up to 4096 bytes.
  EXPECT_LT(r.err.text().size(), 4096u + 64u);
  EXPECT_TRUE(r.err.text().ends_with(" bytes)")) << r.err.text().substr(r.err.text().size() - 40);
}

TEST(JsonRecordTest, DecodedTextsAreThoseOfTheBody) {
  const std::string big(1 << 20, 'z');
  // Each big text is 1,048,576 characters, one at the top level and one inside a list element,
  // with a short one after them. The body is a temporary that is gone after this statement, so the
  // checks below rely on the record holding its own texts.
  auto r = Decode<Reply>("{\"code\":\"" + big + "\",\"items\":[{\"name\":\"" + big + "\"}],\"main\":{\"name\":\"m\"}}");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value.Code, big);
  ASSERT_EQ(r.value.Items.size(), 1u);
  EXPECT_EQ(r.value.Items[0].Name, big);
  EXPECT_EQ(r.value.Main.Name, "m");
}

}  // namespace
}  // namespace platform::json
