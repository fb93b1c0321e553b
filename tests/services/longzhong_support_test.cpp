// The price answer the sync reads: every field of a price as the provider's decoder gives it, from a
// body whose texts the answer keeps as views.
#include "services/longzhong_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "support/lz_stand_in.h"

namespace {

using nlohmann::json;
using tovrel_tools::http::LzPriceData;

TEST(LzPriceAnswerTest, EveryFieldOfEveryPriceComesBack) {
  const std::vector<LzPriceData> prices = {
      {"9", "2021-03-09", "m", "8650", "1", "2", "3", "8600", "8700", "-5", "6", "p", "2021-03-09 12:00:00"},
      {},  // every text empty
      {"价格", "2021-03-09", "元/吨 ü 😀 \"引号\" \\ \n", "8,650.5", "", "", "", "", "", "+0", "", "出厂价", ""},
      {"1", "", std::string(1 << 20, 'x'), "", "", "", "", "", "", "", "", "", ""},  // the longest memo
  };
  json data = json::array();
  for (const auto& p : prices) data.push_back(testsupport::LzPriceJson(p));
  const std::string body = json{{"code", 1}, {"msg", "ok ü"}, {"data", data}}.dump();

  const auto want = tovrel_tools::http::DecodeLzPriceDataResp(body);
  ASSERT_FALSE(want.err) << want.err.text();
  ASSERT_EQ(want.value.Data, prices);
  const auto got = services::lz::DecodePriceAnswer(body);
  ASSERT_FALSE(got.err) << got.err.text();
  EXPECT_EQ(got.value.Code, 1);
  EXPECT_EQ(got.value.Msg, "ok ü");
  ASSERT_EQ(got.value.Data.size(), prices.size());
  for (std::size_t i = 0; i < prices.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.value.Data[i], prices[i]);
  }
  // Only the texts written with escapes in the body are copied: the quotes, backslash and line end.
  EXPECT_EQ(got.value.Data.StoredBytes(), prices[2].Memo.size());
}

TEST(LzPriceAnswerTest, ErrorsAreThoseOfTheProvidersDecoder) {
  for (const char* body : {R"({"code":"1"})", R"({"code":1,"data":[{"price":8650}]})", R"({"code":1,"data":{}})",
                           "<html>502</html>", R"({"code":1,"data":[{"memo":"a"},)"}) {
    SCOPED_TRACE(body);
    const auto want = tovrel_tools::http::DecodeLzPriceDataResp(body);
    ASSERT_TRUE(want.err);
    EXPECT_EQ(services::lz::DecodePriceAnswer(body).err.text(), want.err.text());
  }
}

}  // namespace
