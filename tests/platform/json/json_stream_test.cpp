/*
 * Decodes the same bodies in different ways and holds the outcomes against each other. In the
 * first table Decode gives the expected record or error text, and DecodeStreamed must match it. In
 * the second, a list held as a TextList must match the same list held as a vector, both from a
 * body that is kept and from one that is copied from. The record types name their keys through
 * JsonFields overloads, and their default field values take part in the comparison. The other
 * tests look at the decoded lists directly and at how many bytes a TextList had to store.
 */
#include "platform/json/json_stream.h"

#include <gtest/gtest.h>

#include "support/hostile_answers.h"

namespace platform::json {
namespace {

// The defaulted comparison covers all three fields, so a whole element can be checked at once. The
// defaults matter too: a null element has to compare equal to Item{}, with Id 0, no name and no
// marks.
struct Item {
  std::int64_t Id = 0;
  std::string Name;
  std::vector<int> Marks;
  bool operator==(const Item&) const = default;
};
// The pointer has no name and is never read; its type alone selects this overload. Keys stand in
// lower case here, while bodies below also send "ID" to exercise keys that differ in case.
constexpr auto JsonFields(const Item*) {
  return Fields(Key("id", &Item::Id), Key("name", &Item::Name), Key("marks", &Item::Marks));
}

// Holds a list of each shape the decoder meets: records, texts, and lists of lists, beside plain
// fields and a single record. Msg starts out non-empty so that a decoder which clears the field
// when its key is absent would differ from one that leaves it alone.
struct Reply {
  std::string Msg = "before";
  std::int64_t Code = 0;
  std::vector<Item> Items;
  std::vector<std::string> Names;
  std::vector<std::vector<int>> Grid;
  Item Main;
  bool operator==(const Reply&) const = default;
};
// A key added to Reply also has to be listed here to take part in decoding, and its field joins
// the defaulted comparison by itself.
constexpr auto JsonFields(const Reply*) {
  return Fields(Key("msg", &Reply::Msg), Key("code", &Reply::Code), Key("items", &Reply::Items),
                Key("names", &Reply::Names), Key("grid", &Reply::Grid), Key("main", &Reply::Main));
}

// The streamed decoder must come to what the tree decoder comes to: the same record, or the same
// error text. The cases are those where reading a list before the rest of the body is known could
// go wrong: keys that repeat or differ in case, bad elements, errors elsewhere, broken texts.
TEST(JsonStreamTest, DecodesAsTheTreeDecoderDoes) {
  using testsupport::DeepArrays;
  // Some numbers sit right at a limit: 2147483648 is one more than a 32-bit int holds,
  // 9223372036854775808 one more than an int64. In the two depth cases the body's object and the
  // grid list use up two levels, so kMaxDepth - 2 further arrays reach the bound and kMaxDepth - 1
  // go past it.
  struct Case {
    const char* name;
    // Owns its text, because some bodies are put together at run time and one holds a byte that is
    // not valid UTF-8.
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
    // Serves as the expected outcome, so a case needs no result written by hand; a new one is just
    // a name and a body.
    const auto whole = Decode<Reply>(c.body);
    const auto streamed = DecodeStreamed<Reply>(c.body);
    // Compared apart from the text, so that an error with an empty text cannot pass for success.
    EXPECT_EQ(bool(streamed.err), bool(whole.err));
    EXPECT_EQ(streamed.err.text(), whole.err.text());
    // After an error only the error has to agree; what either decoder had filled in by then is
    // left open.
    if (!whole.err) {
      // Using == inside EXPECT_TRUE keeps a mismatch short, since gtest would otherwise print the
      // raw bytes of a Reply.
      EXPECT_TRUE(streamed.value == whole.value);
    }
  }
}

// Checks the values themselves, where the comparison above would miss a mistake that both decoders
// share.
TEST(JsonStreamTest, TheListsAreFilledAndTheirTextsKept) {
  // 1 << 20 is 1,048,576 characters, far longer than the texts in the table above.
  const std::string big(1 << 20, 'z');
  // The body is a temporary that is gone after this statement, so the texts checked below must
  // belong to the record. "Items" has no exact rival in the body and therefore fills the field of
  // key "items".
  auto r = DecodeStreamed<Reply>("{\"msg\":\"ok\",\"Items\":[{\"id\":1,\"name\":\"" + big +
                                 "\"},null,{\"id\":3,\"marks\":[4]}],\"names\":[\"" + big + "\"]}");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value.Msg, "ok");
  // The null counts as an element: three entries in the body give three in the list, the middle
  // one left at its defaults. The assertion is fatal because the next lines index into the list.
  ASSERT_EQ(r.value.Items.size(), 3u);
  EXPECT_EQ(r.value.Items[0].Name, big);
  EXPECT_EQ(r.value.Items[1], Item{});
  EXPECT_EQ(r.value.Items[2].Marks, std::vector<int>{4});
  EXPECT_EQ(r.value.Names, std::vector<std::string>{big});
}

// Serves as the element of both list types, so what either yields can be compared as Note values.
struct Note {
  std::string Id;
  std::string Text;
  bool operator==(const Note&) const = default;
};
constexpr auto JsonFields(const Note*) { return Fields(Key("id", &Note::Id), Key("text", &Note::Text)); }

// Takes the list type as a parameter so that the same body can be decoded into a vector and into a
// TextList. It has no comparison of its own, as the two instances are different types; the test
// compares them field by field.
template <class List>
struct NoteReply {
  std::string Msg = "before";
  std::int64_t Code = 0;
  List Notes;
};
// List is deduced from the pointer, so both instances share one set of keys and cannot drift
// apart.
template <class List>
constexpr auto JsonFields(const NoteReply<List>*) {
  using R = NoteReply<List>;
  return Fields(Key("msg", &R::Msg), Key("code", &R::Code), Key("notes", &R::Notes));
}

// A list of texts kept in the body decodes to what a list of records decodes to, from the body kept
// and from a body it copies from: every text (empty, escaped, multi-byte, the longest), and every
// error and choice of key as before.
TEST(JsonStreamTest, ATextListDecodesAsAListOfRecords) {
  const std::string longest(1 << 20, 'x');
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"every field", R"({"msg":"ok","code":1,"notes":[{"id":"1","text":"a"},{"ID":"2","Text":"b"}]})"},
      {"empty texts", R"({"notes":[{"id":"","text":""},{}]})"},
      {"multi-byte UTF-8", R"({"notes":[{"id":"元/吨","text":"价格 ü 😀"},{"id":"价格 ü 😀","text":"元"}]})"},
      {"escapes", R"({"notes":[{"id":"a\"b\\c\n","text":"\u00fc\ud83d\ude00\/"}]})"},
      {"escaped and plain alike", R"({"notes":[{"id":"\u0061","text":"a"},{"id":"a","text":"\u0061"}]})"},
      {"the longest text", "{\"notes\":[{\"id\":\"1\",\"text\":\"" + longest + "\"}]}"},
      {"the longest text escaped", "{\"notes\":[{\"text\":\"\\n" + longest + "\"}]}"},
      {"a text used twice", R"({"notes":[{"id":"same","text":"same"}]})"},
      {"repeated key in an element", R"({"notes":[{"id":"1","id":"2","text":"t"}]})"},
      {"a texts key that is not ours", R"({"notes":[{"other":"o","id":"1"}]})"},
      {"null fields and elements", R"({"notes":[{"id":null,"text":"t"},null]})"},
      {"no list", R"({"code":3})"},
      {"null list", R"({"notes":null})"},
      {"empty list", R"({"notes":[]})"},
      {"number for a text", R"({"notes":[{"id":"1"},{"id":2}]})"},
      {"number element", R"({"notes":[{"id":"1"},2]})"},
      {"list not a list", R"({"notes":{"id":"1"}})"},
      {"list a text", R"({"notes":"x"})"},
      {"exact key wins", R"({"Notes":[{"id":"1"}],"notes":[{"id":"2"}]})"},
      {"no exact key: first in key order", R"({"NOTES":[{"id":"1"}],"Notes":[{"id":"3"}]})"},
      {"repeated key: the last counts", R"({"notes":[{"id":"1"}],"notes":[{"id":"2"}]})"},
      {"repeated key: then a text", R"({"notes":[{"id":"1"}],"notes":"x"})"},
      {"a later field is wrong", R"({"notes":[{"id":"1"}],"code":"x"})"},
      {"broken inside the list", R"({"notes":[{"id":"1"},{"id":"2",]})"},
      {"ill-formed UTF-8", "{\"notes\":[{\"id\":\"a\xff\"}]}"},
      {"array body", R"([{"notes":[]}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Decoded once for each case, outside the inner loop, since the expectation is the same for
    // both ways of reading the body.
    const auto want = Decode<NoteReply<std::vector<Note>>>(c.body);
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(keep ? "body kept" : "body copied from");
      // The case is const, so the first pass cannot move the body away from the second.
      const auto got = keep ? DecodeKeepingBody<NoteReply<TextList<Note>>>(c.body)
                            : DecodeStreamed<NoteReply<TextList<Note>>>(c.body);
      EXPECT_EQ(got.err.text(), want.err.text());
      // A differing error has already been recorded above. The values are compared only when both
      // decodes succeeded.
      if (want.err || got.err) continue;
      EXPECT_EQ(got.value.Msg, want.value.Msg);
      EXPECT_EQ(got.value.Code, want.value.Code);
      // Walks the list through its iterators, while size() and back() are checked separately
      // below, so each way of access is tested.
      EXPECT_EQ(std::vector<Note>(got.value.Notes.begin(), got.value.Notes.end()), want.value.Notes);
      ASSERT_EQ(got.value.Notes.size(), want.value.Notes.size());
      // Calling back() on an empty vector is undefined, and several cases decode to no elements at
      // all.
      if (!want.value.Notes.empty()) {
        EXPECT_EQ(got.value.Notes.back(), want.value.Notes.back());
      }
    }
  }
}

// What makes a huge answer cheap: a text that stands unescaped in the body is not copied; only the
// escaped ones are, each once.
TEST(JsonStreamTest, ATextListCopiesOnlyEscapedTexts) {
  const std::string memo(100'000, 'm');
  auto plain = DecodeKeepingBody<NoteReply<TextList<Note>>>(R"({"notes":[{"id":"1","text":")" + memo +
                                                            R"("},{"id":"价格","text":""}]})");
  ASSERT_FALSE(plain.err) << plain.err.text();
  EXPECT_EQ(plain.value.Notes[0].Text, memo);
  // None of the four texts contains a backslash, neither the multi-byte one nor the empty one, so
  // all can be read from the kept body.
  EXPECT_EQ(plain.value.Notes.StoredBytes(), 0u);

  // In a raw string, \n is a backslash and an "n", so the body carries a JSON escape and not a
  // line break.
  auto escaped = DecodeKeepingBody<NoteReply<TextList<Note>>>(R"({"notes":[{"id":"a\nb","text":")" + memo + R"("}]})");
  ASSERT_FALSE(escaped.err) << escaped.err.text();
  EXPECT_EQ(escaped.value.Notes[0].Id, "a\nb");
  // The id decodes to "a", a newline and "b", which makes three bytes. The 100,000 letters of the
  // other text add nothing to the count.
  EXPECT_EQ(escaped.value.Notes.StoredBytes(), 3u);
}

}  // namespace
}  // namespace platform::json
