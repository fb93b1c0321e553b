// The indicator data sync against the provider stand-in and a scratch indicator database: the date
// window, the paging rule, inserts and overwrites, and what ends a run and what only skips a value.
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

// One entry of an answer's data list. The three times are built from date, so a stored row shows
// which entry it came from. temp_id is 2^31, one more than a signed 32-bit integer holds, and it
// differs from the temp_id 1 that Indicator stores; the values are stored all the same, so the
// match rests on the unit id and the product name.
json value(long unitId, const std::string& proCnName, const std::string& date, double v) {
  return {{"unit_id", unitId},
          {"unit_name", "n"},
          {"temp_id", 2147483648},
          {"temp_name", "t"},
          {"temp_unit", "u"},
          {"pro_id", 3},
          {"pro_cn_name", proCnName},
          {"unit_value", v},
          {"unit_desc", "元/吨"},
          {"data_time", date},
          {"upd_time", date + " 10:00:00"},
          {"add_time", date + " 09:00:00"},
          {"display_time", date + " 09:30:00"}};
}

// pageValue goes into the answer's own page field, which the sync takes as the number of the last
// page, not as the page just sent. A code other than "1" marks a refusal and brings the message
// with it.
std::string page(long pageValue, const std::vector<json>& data, const std::string& code = "1") {
  return json{
      {"code", code}, {"msg", code == "1" ? "" : "参数错误"}, {"pagesize", 30}, {"page", pageValue}, {"data", data}}
      .dump();
}

class LzDetailTest : public LzTest {
 protected:
  // The trade code is L and the id padded to six digits, so id 2 gives L000002. The id may have at
  // most six digits, because the length of the padding is an unsigned subtraction. classifyName
  // has to equal the pro_cn_name of the values meant for this indicator, or their lookup finds no
  // row.
  void Indicator(long id, long unitid, const std::string& classifyName) {
    Exec("INSERT INTO longzhonginfo (longzhonginfo_id, trade_code, sec_name, classify_name, unitid, temp_id) VALUES (" +
         std::to_string(id) + ", 'L" + std::string(6 - std::to_string(id).size(), '0') + std::to_string(id) +
         "', 'n', '" + classifyName + "', " + std::to_string(unitid) + ", 1)");
  }
  // (id, page) of every request, in order.
  std::vector<std::pair<std::string, std::string>> Asked() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : provider().Requests()) {
      // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void. A test
      // that calls Asked checks the signatures along the way.
      EXPECT_TRUE(r.signedOk) << r.body;
      out.emplace_back(r.params.at("id"), r.params.at("page"));
    }
    return out;
  }
  // Gives the same type as Asked, so the two compare by content. The parentheses of the call also
  // keep the commas of the braced list from splitting the arguments of EXPECT_EQ; the TextRows
  // literals stand in parentheses of their own for the same reason.
  static std::vector<std::pair<std::string, std::string>> Pages(
      std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [id, p] : list) out.emplace_back(id, p);
    return out;
  }
};

TEST_F(LzDetailTest, PagesFollowTheLastResponsesPageAndValuesAreStored) {
  Indicator(1, 101, "聚丙烯");
  Indicator(2, 102, "聚丙烯");
  Indicator(3, 103, "甲醇");
  provider().Answer("detail/101/1", page(3, {value(101, "聚丙烯", "2021-03-08", 8650.5)}));
  provider().Answer("detail/101/2", page(3, {value(101, "聚丙烯", "2021-03-05", 8600)}));
  provider().Answer("detail/101/3", page(3, {}));
  provider().Answer("detail/102/1", page(1, {value(102, "聚丙烯", "2021-03-08", 1)}));
  provider().Answer("detail/103/1", page(5, {}));  // empty, yet page 2 follows
  ASSERT_FALSE(Run(services::GetLzProductDetail)) << console_;

  // One pause of 5 in a run of six requests. The full list is compared, so a second pause would
  // fail the test.
  EXPECT_EQ(Pauses(), std::vector<long>{5});
  EXPECT_EQ(Asked(), Pages({{"101", "1"}, {"101", "2"}, {"101", "3"}, {"102", "1"}, {"103", "1"}, {"103", "2"}}));
  const auto first = provider().Requests().front();
  // The clock of the run stands at 2021-03-09 11:00:00, as the creation times below show, so the
  // window opens on 9 February.
  EXPECT_EQ(first.params.at("startDate"), "2021-02-09");
  EXPECT_EQ(first.params.at("endDate"), "2021-03-09");
  EXPECT_EQ(first.params.at("pagesize"), "30");
  // Sorting by longzhongdata_id gives the order of insertion: 8 March before 5 March, as the pages
  // brought them. The third page of 101 and the answers for 103 hold no entries and leave no rows.
  EXPECT_EQ(Rows("SELECT longzhonginfo_id, trade_code, dt, close, create_time, modify_time, unit_desc, upd_time, "
                 "add_time, display_time FROM longzhongdata ORDER BY longzhongdata_id"),
            (TextRows{{"1", "L000001", "2021-03-08", "8650.5", "2021-03-09 11:00:00", "2021-03-09 11:00:00", "元/吨",
                       "2021-03-08 10:00:00", "2021-03-08 09:00:00", "2021-03-08 09:30:00"},
                      {"1", "L000001", "2021-03-05", "8600", "2021-03-09 11:00:00", "2021-03-09 11:00:00", "元/吨",
                       "2021-03-05 10:00:00", "2021-03-05 09:00:00", "2021-03-05 09:30:00"},
                      {"2", "L000002", "2021-03-08", "1", "2021-03-09 11:00:00", "2021-03-09 11:00:00", "元/吨",
                       "2021-03-08 10:00:00", "2021-03-08 09:00:00", "2021-03-08 09:30:00"}}));
  EXPECT_NE(console_.find("page: 1 10\n"), std::string::npos) << console_;
  EXPECT_NE(console_.find("page: 2 3\n"), std::string::npos) << console_;
  EXPECT_NE(console_.find("0 101 聚丙烯\n"), std::string::npos) << console_;
  const auto log = LzWorld::Get().TaskLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "start GetLzProductDetail");
  // The parameters are logged in alphabetical order. The token was sent with them but must not be
  // in the line, which the search at the end of the test covers.
  EXPECT_TRUE(log[1].starts_with("endDate=2021-03-09&id=101&page=1&pagesize=30&startDate=2021-02-09&timestamp="))
      << log[1];
  EXPECT_TRUE(log[1].ends_with("&username=lzu1")) << log[1];
  EXPECT_TRUE(LzWorld::Get().Mails().empty());
  EXPECT_EQ(AllWritten().find(testsupport::kLzPassword), std::string::npos);
  for (const auto& r : provider().Requests()) EXPECT_EQ(AllWritten().find(r.params.at("token")), std::string::npos);
}

TEST_F(LzDetailTest, TheWindowGoesBackOneCalendarMonthWithTheDayCarriedOver) {
  Indicator(1, 101, "聚丙烯");
  At(2021, 3, 31);
  ASSERT_FALSE(Run(services::GetLzProductDetail)) << console_;
  ASSERT_EQ(provider().Requests().size(), 1u);  // no page given: one page only
  // One month before 31 March would be 31 February. February 2021 has 28 days, so the 3 days left
  // over carry into March and the window opens on 3 March.
  EXPECT_EQ(provider().Requests()[0].params.at("startDate"), "2021-03-03");
  EXPECT_EQ(provider().Requests()[0].params.at("endDate"), "2021-03-31");
}

TEST_F(LzDetailTest, AStoredValueIsOverwrittenAndKeepsItsIdCodeAndCreationTime) {
  Indicator(1, 101, "聚丙烯");
  provider().Answer("detail/101/1", page(1, {value(101, "聚丙烯", "2021-03-08", 8650)}));
  ASSERT_FALSE(Run(services::GetLzProductDetail)) << console_;
  // Marks the row with values that the second run would not write. A modify_time past 2000 then
  // proves that the row was updated, and a trade_code that still says KEPT proves that the update
  // left this column alone.
  Exec("UPDATE longzhongdata SET modify_time = '2000-01-01 00:00:00', trade_code = 'KEPT'");

  // The second run is a day later, so a rewritten create_time would show 10 March. Unit, product
  // and date stay the same, which is what makes the entry hit the stored row.
  At(2021, 3, 10, 12);
  json changed = value(101, "聚丙烯", "2021-03-08", 8700.25);
  changed["unit_desc"] = "美元/吨";
  changed["upd_time"] = "2021-03-09 10:00:00";
  provider().Answer("detail/101/1", page(1, {changed}));
  ASSERT_FALSE(Run(services::GetLzProductDetail)) << console_;
  EXPECT_EQ(
      Rows("SELECT longzhongdata_id, trade_code, dt, close, create_time, unit_desc, upd_time, "
           "modify_time > '2000-01-01' FROM longzhongdata"),
      (TextRows{{"1", "KEPT", "2021-03-08", "8700.25", "2021-03-09 11:00:00", "美元/吨", "2021-03-09 10:00:00", "1"}}));
}

TEST_F(LzDetailTest, AValueWithoutItsIndicatorEndsTheRunWhileALookupFailureOnlySkipsIt) {
  // A column that cannot hold the provider's product name: comparing with it is refused by the server.
  Exec("ALTER TABLE longzhonginfo MODIFY classify_name VARCHAR(255) CHARACTER SET latin1");
  Indicator(1, 101, "PP");
  Indicator(2, 102, "PE");
  Indicator(3, 103, "PVC");
  // For 101 the server refuses to compare 聚丙烯 with the latin1 column; that value is skipped and
  // the PP value after it is stored. For 102 the lookup of HDPE works but finds nothing, which
  // ends the run, so the PE value on the same page is not stored.
  provider().Answer("detail/101/1",
                    page(1, {value(101, "聚丙烯", "2021-03-07", 1), value(101, "PP", "2021-03-08", 2)}));
  provider().Answer("detail/102/1", page(1, {value(102, "HDPE", "2021-03-08", 3), value(102, "PE", "2021-03-08", 4)}));
  platform::Error err = Run(services::GetLzProductDetail);
  // Put back before the first ASSERT, which on a failure would leave the test and keep the latin1
  // column.
  Exec("ALTER TABLE longzhonginfo MODIFY classify_name VARCHAR(255) CHARACTER SET utf8mb4");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "<QuerySeter> no row found");
  EXPECT_NE(console_.find("0 101 聚丙烯\n获取target失败，err:"), std::string::npos) << console_;
  EXPECT_TRUE(console_.ends_with("0 102 HDPE\nerr:<QuerySeter> no row found\nErr:<QuerySeter> no row found\n"))
      << console_;
  EXPECT_EQ(Rows("SELECT longzhonginfo_id, dt, close FROM longzhongdata"), (TextRows{{"1", "2021-03-08", "2"}}));
  EXPECT_EQ(Asked(), Pages({{"101", "1"}, {"102", "1"}}));  // the third waits for the next run
  EXPECT_TRUE(LzWorld::Get().Mails().empty());
}

TEST_F(LzDetailTest, RefusalsAndFailuresEndTheRunWithTheirLinesAndNoMail) {
  struct Case {
    const char* name;
    std::string body;
    std::string refuse;  // a statement the database refuses
    std::string consoleTail;
  };
  // The refused answer announces 3 pages, so a run that went on would ask for page 2, and one that
  // moved to the next indicator would ask for 102. Asked must show the first request alone in each
  // case.
  const std::vector<Case> cases = {
      {"refused", page(3, {}, "0"), "", "获取信息失败\nErr:Code:0;Msg:参数错误\n"},
      {"empty body", "", "", "Unmarshal Err:json: "},
      {"insert refused", page(1, {value(101, "聚丙烯", "2021-03-08", 1)}), "INSERT", "AddLongzhongdata Err:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LzWorld::Get().Reset();
    Indicator(1, 101, "聚丙烯");
    Indicator(2, 102, "聚丙烯");
    if (!c.refuse.empty()) Refuse(c.refuse, "longzhongdata", "no space");
    provider().Answer("detail/101/1", c.body);
    platform::Error err = Run(services::GetLzProductDetail);
    ASSERT_TRUE(err);
    // Searched for anywhere, because in two of the cases the error's own text follows these words.
    // The end of the output is checked separately.
    EXPECT_NE(console_.find(c.consoleTail), std::string::npos) << console_;
    EXPECT_TRUE(console_.ends_with("Err:" + err.text() + "\n")) << console_;
    EXPECT_EQ(Asked(), Pages({{"101", "1"}}));
    EXPECT_TRUE(LzWorld::Get().Mails().empty());
  }
}

// Reaching the bound is no error of the run: Run returns none, the next indicator is served, and
// one log line and one mail tell of the stop. The refused and failed runs of the test before send
// no mail.
TEST_F(LzDetailTest, AnIndicatorPagedWithoutEndStopsAtAThousandPagesAndTheNextOneFollows) {
  Indicator(1, 101, "聚丙烯");
  Indicator(2, 102, "聚丙烯");
  provider().AnswerEveryPage(101, testsupport::EndlessDetailAnswer());
  provider().Answer("detail/102/1", page(1, {value(102, "聚丙烯", "2021-03-08", 1)}));
  ASSERT_FALSE(Run(services::GetLzProductDetail)) << console_.substr(console_.size() - 2000);

  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 1001u);
  // Counted from 0, so entry 999 is the thousandth request and entry 1000 the first one after the
  // stop.
  EXPECT_EQ(asked[999], (std::pair<std::string, std::string>{"101", "1000"}));
  EXPECT_EQ(asked[1000], (std::pair<std::string, std::string>{"102", "1"}));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM longzhongdata WHERE longzhonginfo_id = 2"), "1");
  const auto log = LzWorld::Get().TaskLog();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "GetLzProductDetail: unitid 101 stopped after 1000 pages, the provider announced 1000000"),
            1);
  const auto mails = LzWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 1u);
  ExpectAlert(mails[0], "获取隆众指标数据失败2021-03-09 11:00:00", ";Err:分页超过1000页，已停止 unitid:101;body:");
}

TEST_F(LzDetailTest, AHugeAnswerIsStoredAndWrittenCutToOneMebibyte) {
  Indicator(1, 101, "聚丙烯");
  const std::string body = testsupport::HugeDetailAnswer(3 << 20);
  provider().Answer("detail/101/1", body);
  ASSERT_FALSE(Run(services::GetLzProductDetail));
  // The value can be stored only if the whole body was decoded, since the first mebibyte of a
  // longer JSON document is incomplete. The cut is made in what is written, not in what is parsed.
  EXPECT_EQ(Value("SELECT close FROM longzhongdata"), "1.5");

  // 1 << 20 is 1,048,576 bytes. The size in the brackets is that of the full body, not of the part
  // kept.
  const std::string cut = body.substr(0, 1 << 20) + "… (" + std::to_string(body.size()) + " bytes)";
  EXPECT_NE(console_.find("\n" + cut + "\n"), std::string::npos);
  const auto log = LzWorld::Get().TaskLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), cut), 1);
  for (const auto& line : log) EXPECT_LE(line.size(), cut.size());
  const std::string requests = LzWorld::Get().RequestLog();
  EXPECT_NE(requests.find(" RESPONSE " + cut + "]"), std::string::npos);
  // This leaves room for one cut copy and less than 4096 bytes of other text; a second copy would
  // go over.
  EXPECT_LT(requests.size(), cut.size() + 4096);
}

TEST_F(LzDetailTest, AnAnswerNestedPastTheBoundIsADecodingError) {
  Indicator(1, 101, "聚丙烯");
  // Code, page and data are those of a good answer, so the depth alone causes the error: 80,000
  // arrays against a bound of 512. The bound holds even under a key that the other answers do not
  // have.
  provider().Answer("detail/101/1", R"({"code":"1","page":1,"data":[],"x":)" + testsupport::DeepArrays(80'000) + "}");
  platform::Error err = Run(services::GetLzProductDetail);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "json: body is not valid JSON: nested deeper than 512 levels");
  EXPECT_NE(console_.find("Unmarshal Err:" + err.text() + "\n"), std::string::npos);
}

TEST_F(LzDetailTest, AnAnswerIsWrittenAsReceivedWhateverPairsItEchoes) {
  Indicator(1, 101, "聚丙烯");
  json v = value(101, "聚丙烯", "2021-03-08", 2);
  v["unit_desc"] = testsupport::kEchoingMemo;
  const std::string body = page(1, {v});
  provider().Answer("detail/101/1", body);
  ASSERT_FALSE(Run(services::GetLzProductDetail)) << console_;
  EXPECT_EQ(Value("SELECT unit_desc FROM longzhongdata"), testsupport::kEchoingMemo);
  // The body was dumped once, and that same string is served and searched for. Masking or encoding
  // a part of it anew in the console, the task log or the request log would fail the test.
  EXPECT_NE(console_.find("\n" + body + "\n"), std::string::npos) << console_;
  const auto log = LzWorld::Get().TaskLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), body), 1);
  EXPECT_NE(LzWorld::Get().RequestLog().find(" RESPONSE " + body + "]"), std::string::npos);
}

}  // namespace
