/*
 * Checks the direct JSON reader against Decode, which serves as the reference. Two record types
 * describe the answer, one nested in the other both as a list element and as a single member, so
 * keys are matched below the top level too. A single table of bodies goes through both readers:
 * the direct one must accept or decline as the table says, and where it accepts, its record must
 * equal Decode's down to the sign of a zero.
 */
#include "platform/json/json_direct.h"

#include <gtest/gtest.h>

#include "support/hostile_answers.h"

namespace platform::json {
namespace {

// Marks holds int while Id is 64 bits wide, so the two have different bounds: 2147483648, one past
// the largest 32-bit int, is out of range in Marks but would fit Id. The defaults take part in the
// comparison, since an element given as {} must come out as an untouched Point.
struct Point {
  std::int64_t Id = 0;
  std::string Name;
  double Value = 0;
  bool Ok = false;
  std::vector<int> Marks;
  bool operator==(const Point&) const = default;
};
// The pointer only picks the overload by record type; its value is not used. Each Key ties the
// exact spelling in the body to a member, and that member's type decides which kinds and ranges of
// value are accepted.
constexpr auto JsonFields(const Point*) {
  return Fields(Key("id", &Point::Id), Key("name", &Point::Name), Key("value", &Point::Value), Key("ok", &Point::Ok),
                Key("marks", &Point::Marks));
}

// Msg starts as "before" so that a null or absent key can be told from an empty text: a reader
// that cleared the field would leave "" and fail the comparison with Decode's record.
struct Answer {
  std::string Msg = "before";
  std::string Code;
  std::vector<Point> Data;
  std::int64_t Page = 0;
  Point Main;
  bool operator==(const Answer&) const = default;
};
constexpr auto JsonFields(const Answer*) {
  return Fields(Key("msg", &Answer::Msg), Key("code", &Answer::Code), Key("data", &Answer::Data),
                Key("page", &Answer::Page), Key("main", &Answer::Main));
}

// The direct reader either reads a body to exactly Decode's record, or leaves it to Decode; it must
// leave every body Decode refuses, and those where Decode's choice of key depends on the others.
TEST(JsonDirectTest, ReadsOrdinaryAnswersAsDecodeDoesAndLeavesTheRest) {
  // A false flag covers two kinds of body. Some are errors for Decode as well, such as a number
  // for msg; others Decode can read, such as "MSG" for "msg", but the direct reader has to hand
  // them over.
  struct Case {
    const char* name;
    std::string body;
    // Values under unknown keys count here too. 99999999999999999999 does not fit 64 bits but is
    // finite as a double, so its body is read; 1e708 is beyond the largest double, about 1.8e308,
    // so its body is left even though no field wants the number.
    bool read;  // by the direct reader, not left to Decode
  } cases[] = {
      {"an answer", R"({"code":"1","msg":"","page":2,"data":[{"id":7,"name":"品种","value":8000.5,"ok":true,
                       "marks":[1,-2]},{"id":8,"value":3},null,{}],"other":{"x":[1,"2",{"y":null}],"z":-1.5e-3}})",
       true},
      {"blanks everywhere", " \t\r\n{ \"msg\" : \"a\" , \"data\" : [ { \"id\" : 1 } , { } ] } \n", true},
      {"empty object", "{}", true},
      {"nulls keep what was there", R"({"msg":null,"data":null,"main":null,"page":null})", true},
      {"escapes", R"({"msg":"a\"b\\c\/d\b\f\n\r\t\u00e9\u4e2d\ud83d\ude00\u0000z","data":[{"name":"\u003c"}]})", true},
      {"escaped key", R"({"m\u0073g":"x"})", true},
      {"multibyte texts", "{\"msg\":\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf\"}", true},
      {"numbers as a double", R"({"data":[{"value":-0},{"value":-0.0},{"value":1e2},{"value":18446744073709551615},
                                 {"value":18446744073709551616},{"value":-9223372036854775808},
                                 {"value":-9223372036854775809},{"value":0.1},{"value":2.5E-300}]})",
       true},
      {"integers at the bounds", R"({"page":9223372036854775807,"data":[{"id":-9223372036854775808}]})", true},
      {"keys that begin or end like a field's", R"({"msgs":1,"ms":2,"xmsg":3,"pag":{"page":4}})", true},
      {"unknown keys in any case", R"({"Other":1,"OTHER":[true,false,null]})", true},
      {"a key only in another case", R"({"MSG":"x"})", false},
      {"exact and other case", R"({"msg":"a","Msg":"b"})", false},
      {"element key in another case", R"({"data":[{"ID":1}]})", false},
      {"repeated key", R"({"msg":"a","msg":"b"})", false},
      {"repeated key, then null", R"({"page":1,"page":null})", false},
      {"wrong kind", R"({"msg":1})", false},
      {"fraction for an integer", R"({"page":1.0})", false},
      {"integer out of range", R"({"page":9223372036854775808})", false},
      {"element out of range", R"({"data":[{"marks":[2147483648]}]})", false},
      {"number past a double", R"({"data":[{"value":1e400}]})", false},
      {"number far past a double", R"({"data":[{"value":1e708},{"value":-1e708}]})", false},
      {"skipped number past a double", R"({"other":[1e708]})", false},
      {"skipped number past a double in an element", R"({"data":[{"unknown":-1e708}]})", false},
      {"skipped integer past 64 bits", R"({"other":99999999999999999999,"data":[{"x":-1.5e300}]})", true},
      {"leading zero", R"({"page":01})", false},
      {"bare minus", R"({"page":-})", false},
      {"fraction without digits", R"({"data":[{"value":1.}]})", false},
      {"exponent without digits", R"({"data":[{"value":1e+}]})", false},
      {"bad literal", R"({"main":nul})", false},
      {"bad literal in an unknown key", R"({"x":[tru]})", false},
      {"control byte in a text", "{\"msg\":\"a\tb\"}", false},
      {"ill-formed UTF-8", "{\"msg\":\"a\xff\"}", false},
      {"overlong UTF-8", "{\"msg\":\"\xc0\xaf\"}", false},
      {"encoded surrogate", "{\"msg\":\"\xed\xa0\x80\"}", false},
      {"past U+10FFFF", "{\"msg\":\"\xf4\x90\x80\x80\"}", false},
      {"cut UTF-8", "{\"msg\":\"\xe4\xb8\"}", false},
      {"lone high surrogate", R"({"msg":"\ud83dx"})", false},
      {"lone low surrogate", R"({"msg":"\ude00"})", false},
      {"bad escape", R"({"msg":"\x"})", false},
      {"short unicode escape", R"({"msg":"\u12"})", false},
      {"byte order mark", "\xef\xbb\xbf{}", false},
      {"trailing content", R"({"msg":"a"} x)", false},
      {"trailing comma", R"({"msg":"a",})", false},
      {"trailing comma in a list", R"({"data":[{},]})", false},
      {"unclosed", R"({"data":[{"id":1})", false},
      {"unclosed text", R"({"msg":"abc)", false},
      {"array body", "[]", false},
      {"empty body", "", false},
      {"deep unknown value", "{\"x\":" + testsupport::DeepArrays(100) + "}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = Decode<Answer>(c.body);
    // A new record for each case, so nothing carries over from the body before. When the reader
    // declines, whatever it may have filled in by then is not looked at.
    Answer direct;
    const bool read = DecodeDirect(c.body, direct);
    EXPECT_EQ(read, c.read);
    // Goes by what the reader did, not by what the table expects, so a body accepted by mistake is
    // still compared with Decode's result.
    if (read) {
      ASSERT_FALSE(decoded.err) << decoded.err.text();
      EXPECT_TRUE(direct == decoded.value);
      // The same bits, not only the same value: -0 and 0 are written apart.
      for (std::size_t i = 0; i < direct.Data.size() && i < decoded.value.Data.size(); ++i) {
        // Comparing doubles with == takes -0.0 and 0.0 as equal, so the record comparison above
        // cannot notice a lost sign. The loop stops at the shorter list because a failed EXPECT
        // does not end the test, and the two sizes may then differ.
        EXPECT_EQ(std::signbit(direct.Data[i].Value), std::signbit(decoded.value.Data[i].Value)) << i;
      }
    }
  }
}

}  // namespace
}  // namespace platform::json
