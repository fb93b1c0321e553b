// The price product and price tasks against the provider stand-in (HTTPS with the test CA) and a
// scratch indicator database: first type wins, stored prices stay, and the two kinds of alert mail.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "services/longzhong.h"
#include "support/hostile_answers.h"
#include "support/lz_world.h"

namespace {

using nlohmann::json;
using testsupport::ExpectAlert;
using testsupport::LzTest;
using testsupport::LzWorld;
using testsupport::TextRows;

// The title ends in a date and time, so these tests hold only while the run's clock reads exactly
// 2021-03-09 11:00:00. The alerts of both the product task and the price task are checked against
// it.
constexpr const char* kTitle = "获取隆众价格指标失败2021-03-09 11:00:00";
// The password as it travels in the query: every mark that could end or split it escaped.
constexpr const char* kPasswordInQuery = "pw%271%262%203%2Bx%25";

json product(const std::string& id, const std::string& name, const std::string& standard) {
  return {{"standard", standard},
          {"modelName", "m"},
          {"unit", "元/吨"},
          {"areaName", "华东"},
          {"priceType", "出厂价"},
          {"memo", ""},
          {"id", id},
          {"productName", name},
          {"marketName", "市场"},
          {"manufactureName", "厂家"}};
}

// The id is "9" plus the day, taken from position 8 of the date: "2021-03-08" gives "908", which
// the console check for an already stored price looks for. The date needs at least 8 characters,
// or substr throws. zsyPrice and tonPrice are empty on purpose, to show that an empty text is
// stored as an empty text.
json price(const std::string& date, const std::string& p) {
  return {{"id", "9" + date.substr(8)},
          {"priceDate", date},
          {"memo", "m"},
          {"price", p},
          {"cnyPrice", "1"},
          {"zsyPrice", ""},
          {"zshPrice", "3"},
          {"lowPrice", "8600"},
          {"highPrice", "8700"},
          {"risePrice", "-5"},
          {"tonPrice", ""},
          {"priceType", "p"},
          {"updateDate", date + " 12:00:00"}};
}

// The code is the number 1 here. The same code as the text "1" is a decoding error for the price
// interface, which the failure test below relies on.
std::string ok(const std::vector<json>& data) { return json{{"code", 1}, {"msg", "ok"}, {"data", data}}.dump(); }

class LzPriceTest : public LzTest {
 protected:
  // Searches for three forms: the plain password, its escaped form, and the bare parameter name.
  // Because of the last one, even a written address with the value blanked out but "password="
  // still in it fails the test.
  void ExpectNoSecrets() {
    const std::string all = AllWritten();
    EXPECT_EQ(all.find(testsupport::kLzPassword), std::string::npos);
    EXPECT_EQ(all.find(kPasswordInQuery), std::string::npos);
    EXPECT_EQ(all.find("password"), std::string::npos);
  }
  // The values are pasted into the statement, so they must hold no quote marks. The name is
  // derived from the id, "4711" giving "p4711", and the columns not listed here show up as blanks
  // in the console line of the price run.
  void StoredProduct(long id, const std::string& priceId, const std::string& infoType) {
    Exec("INSERT INTO longzhongpriceinfo (longzhongpriceinfo_id, price_id, product_name, info_type) VALUES (" +
         std::to_string(id) + ", '" + priceId + "', 'p" + priceId + "', '" + infoType + "')");
  }
};

TEST_F(LzPriceTest, AProductIsStoredOnceUnderTheFirstTypeThatListsIt) {
  provider().Answer("product/guonei", ok({product("4711", "聚丙烯", "T30S"), product("4712", "甲醇", "优等")}));
  // The second listing keeps the id but changes name, standard and market, so the stored row shows
  // which columns a later type may overwrite.
  json again = product("4711", "聚丙烯(国际)", "T30S-2");
  again["marketName"] = "CFR";
  provider().Answer("product/guoji", ok({again}));
  ASSERT_FALSE(Run(services::GetLzProductPriceProduct)) << console_;

  // Row 4711 mixes both answers: the name and the type stay those of guonei, while standard
  // "T30S-2" and market "CFR" come from the later guoji answer. There is no third row, since the
  // id decides whether a product is already stored.
  EXPECT_EQ(
      Rows("SELECT longzhongpriceinfo_id, standard, model_name, unit, area_name, price_type, memo, price_id, "
           "product_name, info_type, info_type_remark, market_name, manufacture_name FROM longzhongpriceinfo "
           "ORDER BY 1"),
      (TextRows{
          {"1", "T30S-2", "m", "元/吨", "华东", "出厂价", "", "4711", "聚丙烯", "guonei", "国内市场", "CFR", "厂家"},
          {"2", "优等", "m", "元/吨", "华东", "出厂价", "", "4712", "甲醇", "guonei", "国内市场", "市场", "厂家"}}));
  // The line for a known product carries the name from the new answer, not the one kept in the
  // table.
  EXPECT_NE(console_.find("存在 聚丙烯(国际) 4711\n"), std::string::npos) << console_;
  EXPECT_NE(console_.find("guonei 国内市场\n"), std::string::npos) << console_;
  // Seven pauses of 31 seconds for seven types: there is one after the last type too. The
  // parentheses matter, since braces would make a list of the two numbers 7 and 31.
  EXPECT_EQ(Pauses(), std::vector<long>(7, 31));

  const auto seen = provider().Requests();
  // Stops the test here on a wrong count, because seen[1] is read further down.
  ASSERT_EQ(seen.size(), 7u);
  std::vector<std::string> types;
  for (const auto& r : seen) {
    EXPECT_TRUE(r.signedOk) << r.target;
    types.push_back(r.params.at("type"));
  }
  EXPECT_EQ(types, (std::vector<std::string>{"chuchang", "guonei", "guoji", "oil", "lingshou", "guojioil", "base"}));
  // The request itself carries the password, with the parameters in alphabetical order. The
  // console check that follows expects the same address without that parameter.
  EXPECT_EQ(seen[1].target,
            std::string("/price/getProduct?password=") + kPasswordInQuery + "&type=guonei&username=lzu1");
  EXPECT_NE(console_.find("getUrl: " + provider().openapiUrl() + "/price/getProduct?type=guonei&username=lzu1\n"),
            std::string::npos)
      << console_;
  EXPECT_TRUE(LzWorld::Get().Mails().empty());
  ExpectNoSecrets();
}

TEST_F(LzPriceTest, ProductRunFailuresMailTheMessageAndTheErrorApart) {
  struct Case {
    const char* name;
    std::string body;  // the answer for the third type
    // True when the task returns an error and mails it separately. A well-formed refusal such as
    // code 0 returns no error and leads to the message mail alone.
    bool keepsError;
    std::string msgStart;
  };
  const std::string refused = R"({"code":0,"msg":"too often","data":[]})";
  const std::string page = "<html>503</html>";
  const std::vector<Case> cases = {
      {"refused", refused, false, "获取隆众价格指标失败:body " + refused},
      {"not json", page, true, "获取隆众价格指标失败:Unmarshal Err "},
      {"code as text", R"({"code":"1","data":[]})", true, "获取隆众价格指标失败:Unmarshal Err json: key \"code\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one world, so without this reset and the clearing of pauses the counts of
    // requests, mails, rows and pauses would add up from case to case.
    LzWorld::Get().Reset();
    ForgetPauses();
    provider().Answer("product/chuchang", ok({product("1", "a", "s")}));
    provider().Answer("product/guoji", c.body);
    platform::Error err = Run(services::GetLzProductPriceProduct);
    EXPECT_EQ(static_cast<bool>(err), c.keepsError);
    // chuchang and guonei succeed and guoji, the third type, fails. The run ends there, with four
    // types not asked and only the two pauses that follow the successful types.
    EXPECT_EQ(provider().Requests().size(), 3u);
    EXPECT_EQ(Pauses(), std::vector<long>(2, 31));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM longzhongpriceinfo"), "1");  // stored before the failure, kept
    const auto mails = LzWorld::Get().Mails();
    // The error mail, if there is one, goes out first, so the message mail is the last in both
    // kinds of case.
    ASSERT_EQ(mails.size(), c.keepsError ? 2u : 1u);
    const auto& msgMail = mails.back();
    EXPECT_TRUE(msgMail.html.starts_with(";msg:" + c.msgStart)) << msgMail.html;
    if (c.keepsError) {
      ExpectAlert(mails[0], kTitle, ";Err:" + err.text());
      EXPECT_TRUE(msgMail.html.ends_with(" ;body:" + c.body)) << msgMail.html;
      EXPECT_NE(console_.find("Err:" + err.text() + "\n"), std::string::npos);
    }
    // The mail's own text is passed in because its start was checked above; what this adds is the
    // check of the title.
    ExpectAlert(msgMail, kTitle, msgMail.html);
    // The console shows the same message behind "msg: ", so the five characters of ";msg:" are cut
    // off before comparing.
    EXPECT_TRUE(console_.ends_with("msg: " + msgMail.html.substr(5) + "\n")) << console_;
    ExpectNoSecrets();
  }
}

TEST_F(LzPriceTest, AnUnreachableProviderIsMailedWithTheAddressButNoPassword) {
  int closed;
  {
    // The server lives only inside this block. It is started to get a port from the system and is
    // gone afterwards, so a connection to that port finds nobody listening. The port is whatever
    // follows the last colon of its address.
    testsupport::TestHttpServer gone(testsupport::TestHttpServer::Answer(200, "text/plain", ""));
    closed = std::stoi(gone.url().substr(gone.url().rfind(':') + 1));
  }
  const std::string open = "https://127.0.0.1:" + std::to_string(closed);
  LzWorld::Get().Configure(open);
  platform::Error err = Run(services::GetLzProductPriceProduct);
  ASSERT_TRUE(err);
  const std::string address = "Get \"" + open + "/price/getProduct?type=chuchang&username=lzu1\": ";
  EXPECT_TRUE(err.text().starts_with(address)) << err.text();
  // The first type already fails, and a pause comes only after a type that succeeded.
  EXPECT_TRUE(Pauses().empty());
  const auto mails = LzWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 2u);
  ExpectAlert(mails[0], kTitle, ";Err:" + err.text());
  ExpectAlert(mails[1], kTitle, ";msg:获取隆众价格指标失败:Err" + err.text());
  // The console is compared as a whole, which also shows that no getUrl line is written for a
  // request that got no answer.
  EXPECT_EQ(console_, "chuchang 国内出厂\nErr:" + err.text() + "\nmsg: 获取隆众价格指标失败:Err" + err.text() + "\n");
  ExpectNoSecrets();
}

TEST_F(LzPriceTest, PricesOfTheLastWeekAreAddedAndAStoredOneIsLeftAlone) {
  StoredProduct(1, "4711", "guonei");
  StoredProduct(2, "4712", "oil");
  // The stored price 8000 has the same product and date as the 8650 in the answer below, and that
  // pair decides whether a price is already there. The 8000 must survive.
  Exec("INSERT INTO longzhongpricedata (longzhongpriceinfo_id, price_date, price) VALUES (1, '2021-03-08', '8000')");
  provider().Answer("price/4711", ok({price("2021-03-08", "8650"), price("2021-03-09", "8700")}));
  provider().Answer("price/4712", ok({price("2021-03-09", "7.5")}));
  ASSERT_FALSE(Run(services::GetLzProductPriceData)) << console_;

  EXPECT_EQ(
      Rows("SELECT longzhongpriceinfo_id, price_date, memo, price, cny_price, zsy_price, zsh_price, low_price, "
           "high_price, rise_price, ton_price, price_type, update_date FROM longzhongpricedata ORDER BY 1, 2"),
      (TextRows{{"1", "2021-03-08", "", "8000", "", "", "", "", "", "", "", "", ""},
                {"1", "2021-03-09", "m", "8700", "1", "", "3", "8600", "8700", "-5", "", "p", "2021-03-09 12:00:00"},
                {"2", "2021-03-09", "m", "7.5", "1", "", "3", "8600", "8700", "-5", "", "p", "2021-03-09 12:00:00"}}));
  EXPECT_NE(console_.find("存在 2021-03-08 908\n"), std::string::npos) << console_;
  // The position and the product's fields (empty ones too, each after its blank).
  EXPECT_TRUE(console_.starts_with("0 1" + std::string(7, ' ') + "4711 p4711 guonei   \n")) << console_;
  const auto seen = provider().Requests();
  ASSERT_EQ(seen.size(), 2u);
  // The range runs from seven days before the clock's day up to that day: 2021-03-09 gives
  // 2021-03-02 to 2021-03-09. The dates and the id follow the sorted parameters and are not sorted
  // in with them.
  EXPECT_EQ(seen[0].target, std::string("/price/getPrice?password=") + kPasswordInQuery +
                                "&type=guonei&username=lzu1&inStartDate=2021-03-02&inEndDate=2021-03-09&id=4711");
  // The type in the request is the info_type of the stored product, so each product is asked for
  // under the type that first listed it.
  EXPECT_EQ(seen[1].params.at("type"), "oil");
  EXPECT_TRUE(seen[1].signedOk);
  // Unlike the product run, the price run does not wait between requests.
  EXPECT_TRUE(Pauses().empty());
  EXPECT_TRUE(LzWorld::Get().Mails().empty());
  ExpectNoSecrets();
}

TEST_F(LzPriceTest, PricesAndMemosAreStoredAndWrittenAsTheProviderSendsThem) {
  StoredProduct(1, "4711", "guonei");
  // A price with its remarks, longer than any price column had room for, and a memo that looks
  // like form pairs: both kept as sent, in the table and in what is written.
  const std::string longPrice = "8650.00-8700.00（含税出厂价，华东地区，现汇，承兑加50元/吨，月结算）";
  json p = price("2021-03-09", longPrice);
  p["memo"] = testsupport::kEchoingMemo;
  const std::string body = ok({p});
  provider().Answer("price/4711", body);
  ASSERT_FALSE(Run(services::GetLzProductPriceData)) << console_;
  EXPECT_EQ(Rows("SELECT price, memo FROM longzhongpricedata"), (TextRows{{longPrice, testsupport::kEchoingMemo}}));
  EXPECT_NE(console_.find("body " + body + "\n"), std::string::npos) << console_;
  const auto log = LzWorld::Get().TaskLog();
  // The log must hold the body as an entry of its own, equal in every byte, and not merely
  // somewhere within a longer line.
  EXPECT_NE(std::find(log.begin(), log.end(), body), log.end());
}

TEST_F(LzPriceTest, WithNoStoredProductsNothingIsAsked) {
  ASSERT_FALSE(Run(services::GetLzProductPriceData));
  EXPECT_TRUE(provider().Requests().empty());
  EXPECT_TRUE(LzWorld::Get().Mails().empty());
}

TEST_F(LzPriceTest, PriceRunFailuresAreMailedAndTheMessageLogged) {
  struct Case {
    const char* name;
    std::string body;
    // Makes the database reject the new price row, so the failure comes after the answer was
    // fetched and decoded.
    bool refuseInsert;
    std::string msgStart;
  };
  const std::vector<Case> cases = {
      {"not json", "", false, "获取隆众价格数据失败:Unmarshal Err "},
      {"insert refused", ok({price("2021-03-09", "1")}), true, "新增隆众价格数据失败:err "},
      {"refused", R"({"code":2,"msg":"no such id"})", false,
       R"(获取隆众价格数据失败:body {"code":2,"msg":"no such id"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LzWorld::Get().Reset();
    StoredProduct(1, "4711", "guonei");
    StoredProduct(2, "4712", "guonei");
    if (c.refuseInsert) Refuse("INSERT", "longzhongpricedata", "read only");
    provider().Answer("price/4711", c.body);
    platform::Error err = Run(services::GetLzProductPriceData);
    EXPECT_EQ(provider().Requests().size(), 1u);  // the second product waits for the next run
    const auto mails = LzWorld::Get().Mails();
    // The refusal is mailed as a message only; the other two cases mail the error and then the
    // message. The name is wrapped in std::string so that the texts are compared and not the
    // pointers.
    ASSERT_EQ(mails.size(), c.name == std::string("refused") ? 1u : 2u);
    if (err) ExpectAlert(mails[0], kTitle, ";Err:" + err.text());
    EXPECT_TRUE(mails.back().html.starts_with(";msg:" + c.msgStart)) << mails.back().html;
    const auto log = LzWorld::Get().TaskLog();
    ASSERT_FALSE(log.empty());
    // The message is the last thing logged, and it is the same text the mail carries after
    // ";msg:".
    EXPECT_EQ(";msg:" + log.back(), mails.back().html);
    ExpectNoSecrets();
  }
}

}  // namespace
