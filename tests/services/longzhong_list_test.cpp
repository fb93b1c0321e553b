// The indicator list sync against the provider stand-in and a scratch indicator database: codes,
// classifications, updates in place, the refusals and failures with their alert mails.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/time/clock.h"
#include "services/longzhong.h"
#include "support/hostile_answers.h"
#include "support/lz_world.h"

namespace {

using nlohmann::json;
using testsupport::ExpectAlert;
using testsupport::LzTest;
using testsupport::LzWorld;
using testsupport::TextRows;

// One entry of the provider's list. type ends up in the frequency column and maxdate in
// last_modify_date. proid is 2^31, too large for a signed 32-bit integer. An empty isNormal is
// stored differently by an insert and by an update, so the tests pass it on purpose.
json indicator(long unitid, const std::string& name, const std::string& proName, long tempid = 1,
               const std::string& isNormal = "1") {
  return {{"unitid", unitid},        {"proUnitName", name}, {"tempid", tempid}, {"tempName", "价格"},
          {"proid", 2147483648},     {"proName", proName},  {"unit", "元/吨"},  {"type", "日"},
          {"maxdate", "2021-03-08"}, {"isNormal", isNormal}};
}

std::string listBody(const std::vector<json>& data) { return json{{"code", "1"}, {"msg", ""}, {"data", data}}.dump(); }

// The order of the columns is the order of the strings in the expected rows. modify_time is read
// only as set or not set, so the last string is "1" whatever the time was.
constexpr const char* kInfoColumns =
    "SELECT longzhonginfo_id, trade_code, sec_name, frequency, classify_id, classify_name, unit, create_time, "
    "remark, is_normal, last_modify_date, unitid, temp_id, temp_name, modify_time IS NOT NULL FROM longzhonginfo "
    "ORDER BY longzhonginfo_id";

class LzListTest : public LzTest {
 protected:
  // Nothing secret in what anyone can read.
  void ExpectNoSecrets() {
    const std::string all = AllWritten();
    EXPECT_EQ(all.find(testsupport::kLzPassword), std::string::npos);
    // %27 is the percent-encoded apostrophe; text written in that form would not be found by a
    // search for the plain one.
    EXPECT_EQ(all.find("pw%271"), std::string::npos);
    for (const auto& r : provider().Requests()) {
      // at throws for a missing key, so a request without a token is passed over.
      if (r.params.count("token")) {
        EXPECT_EQ(all.find(r.params.at("token")), std::string::npos);
      }
    }
  }
};

TEST_F(LzListTest, NewIndicatorsGetCodesInTurnAndShareTheClassificationOfTheirProduct) {
  // The first two entries share a product and so get classification 1, while the third opens
  // classification 2. The first has an empty isNormal and is still stored with "1". The unit id of
  // the third is 2^31 + 2, which has to reach the table and the console without being narrowed.
  const std::string body =
      listBody({indicator(101, "华东PP拉丝", "聚丙烯", 7, ""), indicator(102, "华北PP拉丝", "聚丙烯"),
                indicator(2147483650, "甲醇港口", "甲醇")});
  provider().Answer("list", body);
  ASSERT_FALSE(Run(services::GetLzProductList)) << console_;

  EXPECT_EQ(
      Rows("SELECT classify_id, classify_name, parent_id, create_time, sort FROM edbdata_classify ORDER BY 1"),
      (TextRows{{"1", "聚丙烯", "4", "2021-03-09 11:00:00", "0"}, {"2", "甲醇", "4", "2021-03-09 11:00:00", "0"}}));
  EXPECT_EQ(Rows(kInfoColumns),
            (TextRows{{"1", "L000001", "华东PP拉丝", "日", "1", "聚丙烯", "元/吨", "2021-03-09 11:00:00", "", "1",
                       "2021-03-08", "101", "7", "价格", "1"},
                      {"2", "L000002", "华北PP拉丝", "日", "1", "聚丙烯", "元/吨", "2021-03-09 11:00:00", "", "1",
                       "2021-03-08", "102", "1", "价格", "1"},
                      {"3", "L000003", "甲醇港口", "日", "2", "甲醇", "元/吨", "2021-03-09 11:00:00", "", "1",
                       "2021-03-08", "2147483650", "1", "价格", "1"}}));

  const auto seen = provider().Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].signedOk);
  const std::string ts = seen[0].params.at("timestamp");
  // The timestamp sent is the platform clock in whole seconds. The same string is then expected in
  // the console and in the task log.
  EXPECT_EQ(
      ts, std::to_string(std::chrono::duration_cast<std::chrono::seconds>(platform::Now().time_since_epoch()).count()));
  // Compared as a whole, so one extra line would fail. The token shows as asterisks only; after
  // the count comes a line for each indicator with its unit id, product and name.
  EXPECT_EQ(console_,
            ts + "\ntoken: ******\nlen\n3\n101 聚丙烯 华东PP拉丝\n102 聚丙烯 华北PP拉丝\n2147483650 甲醇 甲醇港口\n");
  const auto log = LzWorld::Get().TaskLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "start GetLzProductList");
  EXPECT_EQ(log[1], "timestamp=" + ts + "&username=lzu1");
  EXPECT_EQ(log[2], body);
  EXPECT_TRUE(LzWorld::Get().Mails().empty());
  ExpectNoSecrets();
}

TEST_F(LzListTest, AKnownIndicatorIsUpdatedInPlace) {
  provider().Answer("list", listBody({indicator(101, "华东PP拉丝", "聚丙烯", 7)}));
  ASSERT_FALSE(Run(services::GetLzProductList)) << console_;
  // A remark set by hand shows what an update does with the column: it is empty again below, so
  // the sync writes it too.
  Exec("UPDATE longzhonginfo SET remark='手工备注'");

  At(2021, 3, 10, 12);
  // Unit 101, 聚丙烯 and template 7 are those of the stored row, which makes this an update. This
  // time the empty isNormal is stored as it is, where a new row got "1". The creation time stays
  // at 9 March although the clock has moved to 10 March.
  json changed = indicator(101, "华东PP拉丝(新)", "聚丙烯", 7, "");
  changed["unit"] = "美元/吨";
  changed["type"] = "周";
  changed["maxdate"] = "2021-03-09";
  provider().Answer("list", listBody({changed}));
  ASSERT_FALSE(Run(services::GetLzProductList)) << console_;
  EXPECT_EQ(Rows(kInfoColumns), (TextRows{{"1", "L000001", "华东PP拉丝(新)", "周", "1", "聚丙烯", "美元/吨",
                                           "2021-03-09 11:00:00", "", "", "2021-03-09", "101", "7", "价格", "1"}}));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM edbdata_classify"), "1");
}

TEST_F(LzListTest, KnownByNameOrUnderAnotherTemplateChangesNothingAndAddsNothing) {
  provider().Answer("list", listBody({indicator(101, "华东PP拉丝", "聚丙烯", 7)}));
  ASSERT_FALSE(Run(services::GetLzProductList)) << console_;
  const TextRows before = Rows(kInfoColumns);
  // Same classification and unit id, other template; then another unit id with a known name.
  provider().Answer("list", listBody({indicator(101, "别名", "聚丙烯", 8), indicator(555, "华东PP拉丝", "聚丙烯", 9)}));
  // The first entry finds unit 101 in its classification, but with template 8 instead of 7, so
  // nothing is updated. The second has a new unit id but a name already in use, so nothing is
  // inserted. Neither counts as an error.
  ASSERT_FALSE(Run(services::GetLzProductList)) << console_;
  EXPECT_EQ(Rows(kInfoColumns), before);
}

TEST_F(LzListTest, FailuresEndTheRunAndAreMailedWithTheirBody) {
  struct Case {
    const char* name;
    std::string body;
    // Empty where the text is not fixed, as for the parser's own message on a body that is not
    // JSON.
    std::string err;
    // Empty stands for the json.Unmarshal line and the Err line after it, both with the error the
    // run returned.
    std::string consoleTail;
    // Empty stands for the error and the full body. "+cut" and "+err" are marks that the loop
    // replaces: the first with the body cut to a mebibyte, the second with the error and nothing
    // after "body:".
    std::string alertBody;
  };
  const std::string notJson = "<html><body>502 Bad Gateway</body></html>";
  // 6 + 2,097,152 = 2,097,158 bytes, so the alert is expected to hold the first 1,048,576 of them
  // and then "… (2097158 bytes)".
  const std::string notJsonHuge = "<html>" + std::string(2 << 20, 'h');
  // The refusals are well-formed answers with a code other than "1", so they print 获取信息失败 and no
  // json.Unmarshal line. The message of 10,000 characters is cut to 4096 in the error itself, and
  // the console and the mail take the short form from there.
  const std::vector<Case> cases = {
      {"refused", R"({"code":"0","msg":"账号已过期","data":[]})", "Code:0;Msg:账号已过期",
       "获取信息失败\nErr:Code:0;Msg:账号已过期\n", ";Err:Code:0;Msg:账号已过期;body:"},
      {"not json", notJson, "", "", ""},
      {"empty body", "", "返回内容为空", "Err:返回内容为空\n", ";Err:返回内容为空;body:"},
      {"code as a number", R"({"code":1,"data":[]})", "json: key \"code\" must be a string, not a number", "", ""},
      {"nested 80,000 deep", R"({"code":"1","data":[],"x":)" + testsupport::DeepArrays(80'000) + "}",
       "json: body is not valid JSON: nested deeper than 512 levels", "", ""},
      // The alert holds the first mebibyte of the body, then its size.
      {"2 MiB not json", notJsonHuge, "", "", "+cut"},
      {"refused with a huge message", R"({"code":"0","msg":")" + std::string(10'000, 'm') + R"(","data":[]})",
       "Code:0;Msg:" + std::string(4096, 'm') + "… (10000 bytes)",
       "获取信息失败\nErr:Code:0;Msg:" + std::string(4096, 'm') + "… (10000 bytes)\n", "+err"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mails of the case before have to go, or the count of one below would not hold.
    LzWorld::Get().Reset();
    provider().Answer("list", c.body);
    platform::Error err = Run(services::GetLzProductList);
    ASSERT_TRUE(err);
    if (!c.err.empty()) {
      EXPECT_EQ(err.text(), c.err);
    }
    const std::string tail =
        c.consoleTail.empty() ? "json.Unmarshal Err:" + err.text() + "\nErr:" + err.text() + "\n" : c.consoleTail;
    EXPECT_TRUE(console_.ends_with(tail)) << console_;
    const auto mails = LzWorld::Get().Mails();
    ASSERT_EQ(mails.size(), 1u);
    std::string alertBody = c.alertBody.empty() ? ";Err:" + err.text() + ";body:" + c.body : c.alertBody;
    if (c.alertBody == "+cut") {
      alertBody = ";Err:" + err.text() + ";body:" + c.body.substr(0, 1 << 20) + "… (" + std::to_string(c.body.size()) +
                  " bytes)";
    }
    if (c.alertBody == "+err") alertBody = ";Err:" + err.text() + ";body:";
    ExpectAlert(mails[0], "获取隆众指标数据失败2021-03-09 11:00:00", alertBody);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM longzhonginfo"), "0");
    ExpectNoSecrets();
  }
}

TEST_F(LzListTest, ADatabaseRefusalStopsAtTheIndicatorItHitsAndIsMailed) {
  // Only inserts into longzhonginfo are refused, so the classification of 101 still goes in
  // beforehand and is not rolled back. The run ends at 101, and no console line for 102 follows.
  Refuse("INSERT", "longzhonginfo", "disk full");
  provider().Answer("list", listBody({indicator(101, "华东PP拉丝", "聚丙烯"), indicator(102, "华北PP拉丝", "聚丙烯")}));
  platform::Error err = Run(services::GetLzProductList);
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("disk full"), std::string::npos) << err.text();
  EXPECT_TRUE(console_.ends_with("101 聚丙烯 华东PP拉丝\n新增指标信息失败\nErr:" + err.text() + "\n")) << console_;
  EXPECT_EQ(Value("SELECT COUNT(*) FROM edbdata_classify"), "1");  // made before the refusal, kept
  // The list sync mails a refused insert, once, where the detail sync ends its run without a mail.
  const auto mails = LzWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 1u);
  ExpectAlert(mails[0], "获取隆众指标数据失败2021-03-09 11:00:00", ";Err:" + err.text() + ";body:");
}

}  // namespace
