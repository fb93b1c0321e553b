// The four sync tasks as operators run them, `orvane-task run KEY`, against the provider stand-in and
// a scratch database: the tables fill as the tasks say, and the schedule lists them. The two tasks
// with waits run through a copy of the entry point whose waits are shortened; the others through
// the service binary itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/lz_stand_in.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/service_config.h"
#include "support/test_ca.h"
#include "support/test_program.h"

namespace {

using nlohmann::json;
using testsupport::TextRows;

// Holds a quote, an ampersand and a space, so it has to survive the quoted setting in the
// configuration as well as the escaping in the query.
constexpr const char* kPassword = "Lz'pw&1 2";

// Members are destroyed in reverse order, so the provider stops before the folder with its
// certificate files and the scratch database go away.
class LzRunTest : public ::testing::Test {
 protected:
  // The order is fixed by what each step needs: the provider serves with the CA's certificate, and
  // its two addresses, which go into the configuration, are known only once it exists. A database
  // that is not ready ends the setup, and the test body is then skipped.
  void SetUp() override {
    ASSERT_TRUE(db_.ok()) << db_.error();
    ca_ = testsupport::MakeTestCa(dir_.path() / "ca");
    provider_ = std::make_unique<testsupport::LzStandIn>("lzu1", kPassword, ca_);
    testsupport::WriteServiceConfig(dir_.path(), "prod", 1,
                                    testsupport::ServiceDatabaseLines(db_) + "lz_info_url = " + provider_->infoUrl() +
                                        "\nlz_openapi_url = " + provider_->openapiUrl() +
                                        "\nlz_username = lzu1\nlz_password = \"" + kPassword + "\"\n");
  }

  // Runs one task in the test's folder, where the configuration lies, and checks on every run that
  // the console holds the password neither plain nor escaped.
  testsupport::ProcessResult Run(const std::string& key, bool shortWaits) {
    const std::string program =
        shortWaits ? testsupport::TestProgram("longzhong_run_prog") : std::string(ORVANE_SERVICE_BINARY);
    // The child must trust the test CA, or the HTTPS price interface fails. The proxy variables
    // are emptied so that a proxy set on the developer's machine does not catch the loopback
    // requests.
    auto r = testsupport::RunProcess({program, "run", key}, dir_.path(),
                                     {"SSL_CERT_FILE=" + ca_.ca_cert.string(), "SSL_CERT_DIR=", "https_proxy=",
                                      "http_proxy=", "HTTPS_PROXY=", "ALL_PROXY=", "all_proxy="});
    EXPECT_EQ(r.exit_status, 0) << key << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.find("Lz'pw"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Lz%27pw"), std::string::npos) << r.out;
    return r;
  }

  testsupport::ScratchDatabase db_{"lzrun", "edb"};
  testsupport::TempDir dir_{"orvane-lzrun"};
  testsupport::TestCa ca_;
  std::unique_ptr<testsupport::LzStandIn> provider_;
};

// The order of the four runs matters: the detail run asks for the indicators that the list run
// stored, and the price run asks for the products that the product run stored.
TEST_F(LzRunTest, TheFourKeysFillTheSyncTables) {
  // The list and detail answers give the code as the text "1", while the price interface gives it
  // as a number. The empty isNormal is expected to be stored as "1".
  provider_->Answer("list", json{{"code", "1"},
                                 {"msg", ""},
                                 {"data",
                                  {{{"unitid", 101},
                                    {"proUnitName", "华东PP拉丝"},
                                    {"tempid", 7},
                                    {"tempName", "价格"},
                                    {"proName", "聚丙烯"},
                                    {"unit", "元/吨"},
                                    {"type", "日"},
                                    {"maxdate", "2021-03-08"},
                                    {"isNormal", ""}}}}}
                                .dump());
  // The last part of the key is the page asked for, and "page" in the body is the number of pages,
  // here 2. This answer is what makes the task ask for detail/101/2.
  provider_->Answer("detail/101/1", json{{"code", "1"},
                                         {"page", 2},
                                         {"data",
                                          {{{"unit_id", 101},
                                            {"pro_cn_name", "聚丙烯"},
                                            {"unit_value", 8650.5},
                                            {"data_time", "2021-03-08"},
                                            {"unit_desc", "元/吨"}}}}}
                                        .dump());
  // An older value without unit_desc: a missing field must not stop the row from being stored.
  provider_->Answer(
      "detail/101/2",
      json{{"code", "1"},
           {"page", 2},
           {"data", {{{"unit_id", 101}, {"pro_cn_name", "聚丙烯"}, {"unit_value", 8600}, {"data_time", "2021-03-05"}}}}}
          .dump());
  provider_->Answer(
      "product/guonei",
      json{{"code", 1}, {"msg", "ok"}, {"data", {{{"id", "4711"}, {"productName", "聚丙烯"}, {"standard", "T30S"}}}}}
          .dump());
  provider_->Answer(
      "price/4711",
      json{{"code", 1}, {"msg", "ok"}, {"data", {{{"id", "1"}, {"priceDate", "2021-03-08"}, {"price", "8650"}}}}}
          .dump());

  Run("getLzProductList", false);
  // The first indicator in an empty table gets the code L000001, which the detail run then copies
  // into its rows.
  EXPECT_EQ(db_.QueryRows("SELECT trade_code, sec_name, classify_name, is_normal, unitid, temp_id FROM longzhonginfo"),
            (TextRows{{"L000001", "华东PP拉丝", "聚丙烯", "1", "101", "7"}}));
  EXPECT_EQ(db_.QueryRows("SELECT classify_name, parent_id, sort FROM edbdata_classify"),
            (TextRows{{"聚丙烯", "4", "0"}}));

  // Sorted by date, the value from page 2 comes first. Whole numbers are stored without a decimal
  // point, 8600, and 8650.5 keeps its fraction.
  Run("getLzProductDetail", true);
  EXPECT_EQ(db_.QueryRows("SELECT longzhonginfo_id, trade_code, dt, close FROM longzhongdata ORDER BY dt"),
            (TextRows{{"1", "L000001", "2021-03-05", "8600"}, {"1", "L000001", "2021-03-08", "8650.5"}}));

  // Only guonei has an answer prepared. The other six types are still asked, which the total of
  // requests below counts, but they add no rows.
  Run("getLzProductPriceProduct", true);
  EXPECT_EQ(
      db_.QueryRows("SELECT price_id, product_name, standard, info_type, info_type_remark FROM longzhongpriceinfo"),
      (TextRows{{"4711", "聚丙烯", "T30S", "guonei", "国内市场"}}));

  // This task has no waits, so the service binary can run it directly.
  Run("getLzProductPriceData", false);
  EXPECT_EQ(db_.QueryRows("SELECT longzhongpriceinfo_id, price_date, price FROM longzhongpricedata"),
            (TextRows{{"1", "2021-03-08", "8650"}}));

  // 1 list, 2 pages, 7 price types, 1 price: all signed as the provider wants.
  const auto seen = provider_->Requests();
  EXPECT_EQ(seen.size(), 11u);
  for (const auto& r : seen) EXPECT_TRUE(r.signedOk) << r.target;
  // Nothing written to the folder holds the password or a token.
  std::string written;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path() / "tovrellog")) {
    if (e.is_regular_file()) written += testsupport::ReadFile(e.path());
  }
  // Proves that the log was found and read; on an empty text the checks for absence below would
  // pass without testing anything.
  EXPECT_NE(written.find("start GetLzProductDetail"), std::string::npos);
  EXPECT_EQ(written.find("Lz'pw"), std::string::npos);
  EXPECT_EQ(written.find("Lz%27pw"), std::string::npos);
  for (const auto& r : seen) {
    // Not every request has a token, and at() would throw for one without it.
    if (r.params.count("token")) {
      EXPECT_EQ(written.find(r.params.at("token")), std::string::npos);
    }
  }
}

// The folder holds no configuration, so listing the schedule has to work without one.
TEST(LzScheduleTest, TheSyncRowsStandBeforeTheNightlyOnesWithTheirHours) {
  testsupport::TempDir dir("orvane-lz-schedule");
  // One second before the first run of the day, so the times left are easy to follow: 11:00:00 is
  // 1s away, 11:05:00 is 5m 1s and 11:10:00 is 10m 1s. The time zone is set for the child, so the
  // result does not depend on the machine's own.
  const auto r =
      testsupport::RunProcess({ORVANE_SERVICE_BINARY, "schedule", "--from", "2021-03-09 10:59:59", "--count", "2"},
                              dir.path(), {"TZ=Asia/Shanghai"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // One unbroken text, so the four tasks must stand in this order with nothing between them, and
  // companyTryOut must come right after. What stands before them is left open.
  const std::string rows =
      "getLzProductList\tgetLzProductList\t\"0 0 11-19/1 * * * \"\n  2021-03-09 11:00:00\tin 1s\n"
      "  2021-03-09 12:00:00\tin 1h 0m 1s\n"
      "getLzProductDetail\tgetLzProductDetail\t\"0 5 11-19/1 * * * \"\n  2021-03-09 11:05:00\tin 5m 1s\n"
      "  2021-03-09 12:05:00\tin 1h 5m 1s\n"
      "getLzProductPriceProduct\tgetLzProductPriceProduct\t\"0 5 11-19/1 * * * \"\n  2021-03-09 11:05:00\tin 5m 1s\n"
      "  2021-03-09 12:05:00\tin 1h 5m 1s\n"
      "getLzProductPriceData\tgetLzProductPriceData\t\"0 10 11-19/1 * * * \"\n  2021-03-09 11:10:00\tin 10m 1s\n"
      "  2021-03-09 12:10:00\tin 1h 10m 1s\n"
      "companyTryOut\t";
  EXPECT_NE(r.out.find(rows), std::string::npos) << r.out;
}

}  // namespace
