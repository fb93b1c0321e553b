/*
 * Checks how the provider's JSON answers become records, for indicator lists, indicator data,
 * price products and prices. The first tests decode well-formed answers and compare fields; the
 * next ones pin down error texts and the integer range. The last test decodes each body twice,
 * once with the decoder that reads lists while parsing and once with platform::json::Decode on the
 * whole tree, and demands the same record or the same error text. It does so for a table of
 * awkward bodies and for the seeds of the fuzz target.
 */
#include "tovrel_tools/http/lz_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/json/json_record.h"

namespace tovrel_tools::http {
namespace {

TEST(LzRecordsTest, IndicatorList) {
  // The second item spells its keys as UNITID and prounitname and leaves most of them out: keys
  // match whatever their letter case, and a missing key is no error.
  auto r = DecodeLzProductInfoResp(R"({"msg":"成功","code":"1","total":2,"data":[
      {"unitid":1234567890123,"proUnitName":"华东PP拉丝","tempid":42,"tempName":"价格","proid":7,
       "proName":"聚丙烯","unit":"元/吨","type":"日","maxdate":"2021-03-08","isNormal":"1"},
      {"UNITID":5,"prounitname":"x","isNormal":""}]})");
  // A fatal check, because the lines below index into Data, which may be empty after a failure.
  // The size check before Data[0] is fatal for the same reason.
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value.Msg, "成功");
  EXPECT_EQ(r.value.Code, "1");
  ASSERT_EQ(r.value.Data.size(), 2u);
  const LzProductInfo& a = r.value.Data[0];
  // 1234567890123 does not fit in 32 bits, so a narrower field would show up here.
  EXPECT_EQ(a.Unitid, 1234567890123);
  EXPECT_EQ(a.ProUnitName, "华东PP拉丝");
  EXPECT_EQ(a.Tempid, 42);
  EXPECT_EQ(a.TempName, "价格");
  EXPECT_EQ(a.Proid, 7);
  EXPECT_EQ(a.ProName, "聚丙烯");
  EXPECT_EQ(a.Unit, "元/吨");
  EXPECT_EQ(a.LzType, "日");
  EXPECT_EQ(a.Maxdate, "2021-03-08");
  EXPECT_EQ(a.IsNormal, "1");
  EXPECT_EQ(r.value.Data[1].Unitid, 5);
  EXPECT_EQ(r.value.Data[1].ProUnitName, "x");
  EXPECT_EQ(r.value.Data[1].IsNormal, "");
}

TEST(LzRecordsTest, IndicatorData) {
  // This answer names its keys with underscores, as in unit_id, where the list answer has unitid.
  // The second item gives unit_value as 8700 without a fraction, which a floating-point field must
  // accept too.
  auto r = DecodeLzProductInfoDetailResp(R"({"msg":"","code":"1","pagesize":30,"page":3,"data":[
      {"unit_id":99,"unit_name":"n","temp_id":1,"temp_name":"t","temp_unit":"u","pro_id":2,"pro_cn_name":"聚丙烯",
       "unit_value":8650.5,"unit_desc":"d","data_time":"2021-03-08","upd_time":"2021-03-08 10:00:00",
       "add_time":"2021-03-08 09:00:00","display_time":"2021-03-08 09:30:00"},
      {"unit_id":99,"unit_value":8700}]})");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value.Page, 3);
  EXPECT_EQ(r.value.Pagesize, 30);
  ASSERT_EQ(r.value.Data.size(), 2u);
  const LzProductInfoDetail& v = r.value.Data[0];
  EXPECT_EQ(v.UnitId, 99);
  EXPECT_EQ(v.ProCnName, "聚丙烯");
  EXPECT_DOUBLE_EQ(v.UnitValue, 8650.5);
  EXPECT_EQ(v.DataTime, "2021-03-08");
  EXPECT_EQ(v.DisplayTime, "2021-03-08 09:30:00");
  EXPECT_DOUBLE_EQ(r.value.Data[1].UnitValue, 8700);
}

TEST(LzRecordsTest, PriceProductsAndPrices) {
  // In this answer code is a number but the id is text, and the record keeps both kinds as they
  // are.
  auto products = DecodeLzPriceInfoResp(R"({"code":1,"msg":"ok","data":[{"standard":"s","modelName":"m","unit":"u",
      "areaName":"a","priceType":"p","memo":"","id":"4711","productName":"pn","marketName":"mk",
      "manufactureName":"mf"}]})");
  ASSERT_FALSE(products.err) << products.err.text();
  EXPECT_EQ(products.value.Code, 1);
  ASSERT_EQ(products.value.Data.size(), 1u);
  EXPECT_EQ(products.value.Data[0].Id, "4711");
  EXPECT_EQ(products.value.Data[0].ManufactureName, "mf");

  // Prices arrive as text and stay text in the record, so decoding cannot round or reformat them.
  auto prices = DecodeLzPriceDataResp(R"({"code":1,"msg":"ok","data":[{"id":"9","priceDate":"2021-03-08",
      "memo":"","price":"8650","cnyPrice":"1","zsyPrice":"2","zshPrice":"3","lowPrice":"8600","highPrice":"8700",
      "risePrice":"50","tonPrice":"4","priceType":"p","updateDate":"2021-03-08 12:00:00"}]})");
  ASSERT_FALSE(prices.err) << prices.err.text();
  ASSERT_EQ(prices.value.Data.size(), 1u);
  EXPECT_EQ(prices.value.Data[0].PriceDate, "2021-03-08");
  EXPECT_EQ(prices.value.Data[0].HighPrice, "8700");
  EXPECT_EQ(prices.value.Data[0].UpdateDate, "2021-03-08 12:00:00");
}

// The two price answers carry code as a number and the two indicator answers as a string. The
// decoders do not convert between them, so 1 and "1" are not interchangeable and the error names
// both kinds.
TEST(LzRecordsTest, CodeKindFollowsTheInterface) {
  EXPECT_EQ(DecodeLzPriceInfoResp(R"({"code":"1","data":[]})").err.text(),
            "json: key \"code\" must be a number, not a string");
  EXPECT_EQ(DecodeLzPriceDataResp(R"({"code":"1"})").err.text(), "json: key \"code\" must be a number, not a string");
  EXPECT_EQ(DecodeLzProductInfoResp(R"({"code":1})").err.text(), "json: key \"code\" must be a string, not a number");
  EXPECT_EQ(DecodeLzProductInfoDetailResp(R"({"code":1})").err.text(),
            "json: key \"code\" must be a string, not a number");
}

TEST(LzRecordsTest, WrongKindsInsideTheListsAreErrors) {
  // Each row decodes its body while the table is built and keeps only the error. The text must
  // give the path to the wrong value with a list index counted from zero: in the "value as text"
  // row the empty first item passes, so the error points at data[1].
  struct Case {
    const char* name;
    platform::Error err;
    const char* want;
  } cases[] = {
      {"unit id as text", DecodeLzProductInfoResp(R"({"code":"1","data":[{"unitid":"12"}]})").err,
       "json: key \"data[0].unitid\" must be a number, not a string"},
      {"fractional page", DecodeLzProductInfoDetailResp(R"({"code":"1","page":1.5})").err,
       "json: key \"page\" must be an integer, not 1.5"},
      {"value as text", DecodeLzProductInfoDetailResp(R"({"data":[{},{"unit_value":"8650"}]})").err,
       "json: key \"data[1].unit_value\" must be a number, not a string"},
      {"price as number", DecodeLzPriceDataResp(R"({"code":1,"data":[{"price":8650}]})").err,
       "json: key \"data[0].price\" must be a string, not a number"},
      {"data not a list", DecodeLzPriceInfoResp(R"({"code":1,"data":"none"})").err,
       "json: key \"data\" must be an array, not a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.err.text(), c.want);
  }
}

TEST(LzRecordsTest, IntegersFromTwoToTheThirtyFirstUpDecode) {
  // The largest signed 32-bit value is 2147483647, so this is the first number that would overflow
  // such a field.
  constexpr std::int64_t big = 2147483648;  // one past what 32 bits hold
  auto list = DecodeLzProductInfoResp(R"({"code":"1","data":[{"unitid":2147483648,"tempid":2147483648,
      "proid":2147483648}]})");
  ASSERT_FALSE(list.err) << list.err.text();
  EXPECT_EQ(list.value.Data[0].Proid, big);
  EXPECT_EQ(list.value.Data[0].Tempid, big);

  // 4294967296 is 2 to the 32nd, which would turn into 0 if cut to 32 bits. 9007199254740993 is 2
  // to the 53rd plus one, which a double cannot hold, so reading integers by way of a double would
  // give a neighbouring id.
  auto detail = DecodeLzProductInfoDetailResp(R"({"code":"1","pagesize":2147483648,"page":4294967296,
      "data":[{"unit_id":2147483648,"temp_id":2147483648,"pro_id":9007199254740993}]})");
  ASSERT_FALSE(detail.err) << detail.err.text();
  EXPECT_EQ(detail.value.Pagesize, big);
  EXPECT_EQ(detail.value.Page, 2 * big);
  EXPECT_EQ(detail.value.Data[0].TempId, big);
  EXPECT_EQ(detail.value.Data[0].ProId, 9007199254740993);

  auto products = DecodeLzPriceInfoResp(R"({"code":2147483648,"data":[]})");
  ASSERT_FALSE(products.err) << products.err.text();
  EXPECT_EQ(products.value.Code, big);
  // One below the smallest signed 32-bit value, to cover the negative end as well.
  auto prices = DecodeLzPriceDataResp(R"({"code":-2147483649,"data":[]})");
  ASSERT_FALSE(prices.err) << prices.err.text();
  EXPECT_EQ(prices.value.Code, -big - 1);
}

// Only the presence of an error matters here, not its text. An empty body must fail too, rather
// than pass for an answer with no items.
TEST(LzRecordsTest, ErrorPageAndEmptyBodyAreDecodingErrors) {
  EXPECT_TRUE(DecodeLzProductInfoResp("<html><body><h1>500 Internal Server Error</h1></body></html>").err);
  EXPECT_TRUE(DecodeLzProductInfoDetailResp("").err);
}

// The decoders read the lists of an answer as they parse it. They must come to what the tree decoder
// comes to on the whole answer: the same record, or the same error text (the fuzz target checks the
// same on what it finds; here are the answers that matter most, and its seeds).
template <class R>
void expectSameAsTheTreeDecoder(const std::string& body, platform::Result<R> (*decode)(std::string_view)) {
  // R is deduced from the decoder passed in, so the tree decoder fills the same record type and
  // the two results can be compared directly.
  const auto streamed = decode(body);
  const auto whole = platform::json::Decode<R>(body);
  EXPECT_EQ(bool(streamed.err), bool(whole.err));
  EXPECT_EQ(streamed.err.text(), whole.err.text());
  // After an error only the texts have to agree; what a failed decode left in its record is not
  // compared.
  if (!whole.err) {
    EXPECT_TRUE(streamed.value == whole.value);
  }
}

// Each body goes through all four decoders, whichever interface it was written for. A body of the
// wrong interface often fails, and then both ways of decoding must fail with the same words.
void expectAllSameAsTheTreeDecoder(const std::string& body) {
  expectSameAsTheTreeDecoder(body, DecodeLzProductInfoResp);
  expectSameAsTheTreeDecoder(body, DecodeLzProductInfoDetailResp);
  expectSameAsTheTreeDecoder(body, DecodeLzPriceInfoResp);
  expectSameAsTheTreeDecoder(body, DecodeLzPriceDataResp);
}

TEST(LzRecordsTest, ListsReadWhileParsingDecodeAsTheWholeAnswerDoes) {
  // The rows hold no expected result, because the tree decoder is the reference. The cased and
  // repeated data keys test which list counts when several match, and the broken bodies test that
  // a list already read does not hide a later syntax error.
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"prices", R"({"code":1,"msg":"ok","data":[{"id":"9","price":"8650","memo":"m"},{"ID":"10","Price":"1"}]})"},
      {"indicator list", R"({"code":"1","msg":"","data":[{"unitid":1,"proUnitName":"a","type":"d"}]})"},
      {"indicator data", R"({"code":"1","page":2,"pagesize":30,"data":[{"unit_id":1,"unit_value":1.5}]})"},
      {"a null price", R"({"code":1,"data":[null,{"id":"2"}]})"},
      {"a number for a price", R"({"code":1,"data":[{"id":"1"},7]})"},
      {"a wrong field in a later price", R"({"code":1,"data":[{"id":"1"},{"price":8650}]})"},
      {"code wrong and a price wrong", R"({"code":"x","data":[{"price":1}]})"},
      {"cased data keys", R"({"code":1,"DATA":[{"id":"1"}],"Data":[{"id":2}],"data":[{"id":"3"}]})"},
      {"cased data keys, no exact", R"({"code":1,"dATA":[{"id":"1"}],"Data":[{"id":"2"}]})"},
      {"repeated data", R"({"code":1,"data":[{"id":"1"}],"data":[{"id":"2"}]})"},
      {"repeated data, then null", R"({"code":1,"data":[{"id":"1"}],"data":null})"},
      {"data not a list", R"({"code":1,"data":{"id":"1"}})"},
      {"page after the data is wrong", R"({"code":"1","data":[{"unit_id":1}],"page":"2"})"},
      {"broken after the data", R"({"code":1,"data":[{"id":"1"}],)"},
      {"broken inside the data", R"({"code":1,"data":[{"id":"1"},{"id":}]})"},
      {"an error page", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
      {"a list answer", R"([{"code":1}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectAllSameAsTheTreeDecoder(c.body);
  }
  // New seed files are picked up without a change here. A missing folder makes the iterator throw,
  // which fails the test instead of skipping the seeds silently.
  for (const auto& seed :
       std::filesystem::directory_iterator(ORVANE_SOURCE_DIR "/tests/tovrel_tools/http/lz_records_fuzz_seeds")) {
    SCOPED_TRACE(seed.path().filename().string());
    // Opened as binary so that the decoders see the exact bytes of the seed, whatever they are.
    std::ifstream in(seed.path(), std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    expectAllSameAsTheTreeDecoder(body.str());
  }
}

}  // namespace
}  // namespace tovrel_tools::http
