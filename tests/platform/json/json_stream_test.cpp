#include "platform/json/json_stream.h"

#include <gtest/gtest.h>

#include "support/hostile_answers.h"

namespace platform::json {
namespace {

struct Item {
  std::int64_t Id = 0;
  std::string Name;
  std::vector<int> Marks;
  bool operator==(const Item&) const = default;
};
constexpr auto JsonFields(const Item*) {
  return Fields(Key("id", &Item::Id), Key("name", &Item::Name), Key("marks", &Item::Marks));
}

struct Reply {
  std::string Msg = "before";
  std::int64_t Code = 0;
  std::vector<Item> Items;
  std::vector<std::string> Names;
  std::vector<std::vector<int>> Grid;
  Item Main;
  bool operator==(const Reply&) const = default;
};
constexpr auto JsonFields(const Reply*) {
  return Fields(Key("msg", &Reply::Msg), Key("code", &Reply::Code), Key("items", &Reply::Items),
                Key("names", &Reply::Names), Key("grid", &Reply::Grid), Key("main", &Reply::Main));
}

// The streamed decoder must come to what the tree decoder comes to: the same record, or the same
// error text. The cases are those where reading a list before the rest of the body is known could
// go wrong: keys that repeat or differ in case, bad elements, errors elsewhere, broken texts.
TEST(JsonStreamTest, DecodesAsTheTreeDecoderDoes) {
  using testsupport::DeepArrays;
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"plain", R"({"msg":"ok","code":1,"items":[{"id":1,"name":"a","marks":[1,2]},{"ID":2}],"names":["x","y"],
                   "grid":[[1],[2,3],[]],"main":{"name":"m"},"other":[{"id":5}]})"},
      {"no lists", R"({"code":3})"},
      {"empty lists", R"({"items":[],"names":[],"grid":[]})"},
      {"null list", R"({"items":null,"names":null})"},
      {"null and scalar elements", R"({"items":[null,{"id":1}],"names":[null,"n"]})"},
      {"number element", R"({"items":[{"id":1},2]})"},
      {"text among numbers", R"({"grid":[[1],[2,"3"]]})"},
      {"bad element after good ones", R"({"items":[{"id":1},{"id":2},{"name":3},{"id":"x"}]})"},
      {"element out of range", R"({"items":[{"marks":[2147483648]}]})"},
      {"fraction in an element", R"({"items":[{"id":1.5}]})"},
      {"big integers", R"({"code":9223372036854775807,"items":[{"id":-9223372036854775808}]})"},
      {"one past int64", R"({"items":[{"id":9223372036854775808}]})"},
      {"an earlier field is wrong too", R"({"msg":1,"items":[{"id":"x"}]})"},
      {"a later field is wrong too", R"({"items":[{"id":"x"}],"main":1})"},
      {"list wrong, later field wrong", R"({"items":[{"id":1}],"main":"x"})"},
      {"list not a list", R"({"items":{"id":1}})"},
      {"exact key wins", R"({"Items":[{"id":1}],"items":[{"id":2}],"ITEMS":[{"id":3}]})"},
      {"exact key wins, other case is bad", R"({"ITEMS":[{"id":"x"}],"items":[{"id":2}]})"},
      {"exact key is bad", R"({"ITEMS":[{"id":1}],"items":[{"id":"x"}]})"},
      {"no exact key: first in key order", R"({"Items":[{"id":1}],"ITEMS":[{"id":3}],"iTEMS":[{"id":4}]})"},
      {"no exact key: first is bad", R"({"Items":[{"id":1}],"ITEMS":[{"id":"x"}]})"},
      {"exact key not a list", R"({"ITEMS":[{"id":1}],"items":"x"})"},
      {"repeated key: the last counts", R"({"items":[{"id":1}],"items":[{"id":2}]})"},
      {"repeated key: an earlier bad one", R"({"items":[{"id":"x"}],"items":[{"id":2}]})"},
      {"repeated key: then a text", R"({"items":[{"id":1}],"items":"x"})"},
      {"repeated key: then null", R"({"items":[{"id":1}],"items":null})"},
      {"repeated key: text, then a list", R"({"items":"x","items":[{"id":2}]})"},
      {"lists nested in elements", R"({"items":[{"id":1,"x":[[{"items":[1]}]],"marks":[1,2,3]}]})"},
      {"nested key named like a list", R"({"main":{"items":[{"id":"x"}]},"x":{"names":[1]}})"},
      {"escaped key", R"({"it\u0065ms":[{"id":7}]})"},
      {"elements nested to the bound", "{\"grid\":[[1]," + DeepArrays(kMaxDepth - 2) + "]}"},
      {"elements nested past the bound", "{\"grid\":[[1]," + DeepArrays(kMaxDepth - 1) + "]}"},
      {"array body", R"([{"items":[1]}])"},
      {"text body", R"("x")"},
      {"null body", "null"},
      {"empty body", ""},
      {"error page", "<html><body>500 Internal Server Error</body></html>"},
      {"broken inside a list", R"({"items":[{"id":1},{"id":2,]})"},
      {"broken after a list", R"({"items":[{"id":1}],"code":})"},
      {"unclosed list", R"({"items":[{"id":1})"},
      {"unclosed body", R"({"items":[{"id":1}])"},
      {"trailing content", R"({"items":[{"id":1}]} x)"},
      {"bad element, then broken", R"({"items":[{"id":"x"}],"code":1,)"},
      {"number overflow in a list", R"({"items":[{"id":1e400}]})"},
      {"ill-formed UTF-8 in a list", "{\"names\":[\"a\xff\"]}"},
      {"long unclosed text in a list", "{\"names\":[\"" + std::string(100'000, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto whole = Decode<Reply>(c.body);
    const auto streamed = DecodeStreamed<Reply>(c.body);
    EXPECT_EQ(bool(streamed.err), bool(whole.err));
    EXPECT_EQ(streamed.err.text(), whole.err.text());
    if (!whole.err) {
      EXPECT_TRUE(streamed.value == whole.value);
    }
  }
}

TEST(JsonStreamTest, TheListsAreFilledAndTheirTextsKept) {
  const std::string big(1 << 20, 'z');
  auto r = DecodeStreamed<Reply>("{\"msg\":\"ok\",\"Items\":[{\"id\":1,\"name\":\"" + big +
                                 "\"},null,{\"id\":3,\"marks\":[4]}],\"names\":[\"" + big + "\"]}");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value.Msg, "ok");
  ASSERT_EQ(r.value.Items.size(), 3u);
  EXPECT_EQ(r.value.Items[0].Name, big);
  EXPECT_EQ(r.value.Items[1], Item{});
  EXPECT_EQ(r.value.Items[2].Marks, std::vector<int>{4});
  EXPECT_EQ(r.value.Names, std::vector<std::string>{big});
}

}  // namespace
}  // namespace platform::json
