/*
 * Checks how requests to the provider are signed and encoded, with time driven by hand. LzSign
 * turns an account and the current second into a timestamp and token, the form and address
 * builders place them, and the results are compared character by character. The later tests run
 * the same strings through WithoutSecretParams and expect no password or token to remain. The
 * clock, the secrets registry and the configuration are shared by the whole process, so a test
 * sets up what it needs of them first.
 */
#include "tovrel_tools/http/lz_provider.h"

#include <gtest/gtest.h>

#include "platform/config/ini_file.h"
#include "platform/secrets/secrets.h"
#include "platform/time/clock.h"
#include "support/manual_clock.h"
#include "tovrel_tools/http/secret_param_filter.h"
#include "utils/config/config.h"

namespace tovrel_tools::http {
namespace {

// Digests computed independently: MD5("lzu1" + timestamp + MD5("s3cr&t+x")).
constexpr const char* kToken0 = "5a6584b2979d0809c30ec64ca12c15a5";  // 1615278600
// Only the timestamp differs from kToken0, by one second, yet the whole digest changes.
constexpr const char* kToken1 = "4ddb959da149984ef627531d5fa072a0";  // 1615278601

// The `&` and `+` in the password show where encoding applies: forms carry s3cr%26t%2Bx, while the
// token is made from the digest of the raw text.
const LzAccount kAccount{"http://info.example", "https://open.example", "lzu1", "s3cr&t+x"};

class LzProviderTest : public ::testing::Test {
 protected:
  // The extra 250 ms prove that fractions are dropped, and leave 750 ms before the timestamp
  // changes.
  void SetUp() override {
    // 2021-03-09 08:30:00 UTC, whatever the local zone.
    clock_ = testsupport::UseManualClock(platform::TimePoint(std::chrono::seconds(1615278600)) +
                                         std::chrono::milliseconds(250));
  }
  // Takes the manual clock out again; otherwise later tests in this process would keep reading the
  // frozen time.
  void TearDown() override { platform::SetTimeSource(nullptr); }
  std::shared_ptr<testsupport::ManualClock> clock_;
};

TEST_F(LzProviderTest, TimestampIsWholeSecondsSinceTheEpoch) { EXPECT_EQ(LzTimestamp(), "1615278600"); }

TEST_F(LzProviderTest, TokenSignsNameTimestampAndPasswordDigest) {
  EXPECT_EQ(LzToken("lzu1", "1615278600", "s3cr&t+x"), kToken0);
}

TEST_F(LzProviderTest, SameSecondSameTokenNextSecondAnother) {
  LzSignature first = LzSign(kAccount);
  // 250 + 700 = 950 ms is still second 1615278600. Rounding instead of cutting would already give
  // 1615278601 here.
  clock_->Advance(std::chrono::milliseconds(700));  // 08:30:00.950
  LzSignature again = LzSign(kAccount);
  clock_->Advance(std::chrono::milliseconds(100));  // 08:30:01.050
  LzSignature later = LzSign(kAccount);
  EXPECT_EQ(first.Timestamp, "1615278600");
  EXPECT_EQ(first.Token, kToken0);
  EXPECT_EQ(again.Timestamp, first.Timestamp);
  EXPECT_EQ(again.Token, first.Token);
  EXPECT_EQ(later.Timestamp, "1615278601");
  EXPECT_EQ(later.Token, kToken1);
}

TEST_F(LzProviderTest, IndicatorListForm) {
  LzSignature sig = LzSign(kAccount);
  // The pairs come in alphabetical key order, so the token sits between timestamp and username.
  // The raw password is sent along with the token.
  EXPECT_EQ(EncodeForm(LzProductListForm(kAccount, sig)),
            std::string("password=s3cr%26t%2Bx&timestamp=1615278600&token=") + kToken0 + "&username=lzu1");
  EXPECT_EQ(LzProductListUrl(kAccount), "http://info.example/cust/interfacenew/getProductUnitListNew");
}

TEST_F(LzProviderTest, IndicatorDataForm) {
  LzSignature sig = LzSign(kAccount);
  // The id is larger than 32 bits can hold and must arrive with all its digits. The page size of
  // 30 is not an argument; the form adds it itself.
  EXPECT_EQ(EncodeForm(LzProductDetailForm(kAccount, sig, 123456789012, "2021-02-09", "2021-03-09", 2)),
            std::string("endDate=2021-03-09&id=123456789012&page=2&pagesize=30&password=s3cr%26t%2Bx"
                        "&startDate=2021-02-09&timestamp=1615278600&token=") +
                kToken0 + "&username=lzu1");
  EXPECT_EQ(LzProductDetailUrl(kAccount), "http://info.example/cust/interfacenew/getProductUnitDetailNew");
}

TEST_F(LzProviderTest, PriceQueryStringsInTheirKeyOrder) {
  const LzAccount plain{"http://info.example", "https://open.example", "lzu1", "pw12345678"};
  EXPECT_EQ(LzPriceProductUrl(plain, "guonei"),
            "https://open.example/price/getProduct?password=pw12345678&type=guonei&username=lzu1");
  // The keys are not sorted throughout: password, type and username come first, then the two dates
  // and the id. Sorting the whole query would break this comparison.
  EXPECT_EQ(LzPriceUrl(plain, "chuchang", "2021-03-02", "2021-03-09", "4711"),
            "https://open.example/price/getPrice?password=pw12345678&type=chuchang&username=lzu1"
            "&inStartDate=2021-03-02&inEndDate=2021-03-09&id=4711");
}

TEST_F(LzProviderTest, PriceQueryValuesGoInAsTheyAre) {
  const LzAccount marks{"http://info.example", "https://open.example", "lz.u", "P@ss!w*d"};
  // Signs such as `@`, `!`, `*`, `~` and `:` neither end nor split a query value, so they must
  // stay bare. An encoder that escapes everything but letters and digits would fail here.
  EXPECT_EQ(LzPriceUrl(marks, "guojioil", "2021-03-02", "2021-03-09", "a-1_b~2:3"),
            "https://open.example/price/getPrice?password=P@ss!w*d&type=guojioil&username=lz.u"
            "&inStartDate=2021-03-02&inEndDate=2021-03-09&id=a-1_b~2:3");
}

TEST_F(LzProviderTest, PriceQueryValuesCannotAddParameters) {
  // The `&`, `=` and `#` of the id are escaped, so the text stays one value: no second username
  // appears and nothing is cut off as a fragment.
  EXPECT_EQ(LzPriceUrl(kAccount, "oil", "2021-03-02", "2021-03-09", "1&username=other#x"),
            "https://open.example/price/getPrice?password=s3cr%26t%2Bx&type=oil&username=lzu1"
            "&inStartDate=2021-03-02&inEndDate=2021-03-09&id=1%26username%3Dother%23x");
}

// Every printable ASCII character: all of them in one password, and each alone between letters,
// where a character left bare would end or split the value.
std::vector<std::string> printablePasswords() {
  std::string all;
  std::vector<std::string> out;
  for (char c = ' '; c <= '~'; ++c) {
    all += c;
    // The character stands twice, as in "pw&rd&x", so a filter that stops at the first one would
    // leave "rd" or "x" behind to be seen.
    out.push_back(std::string("pw") + c + "rd" + c + "x");
  }
  out.insert(out.begin(), all);
  return out;
}

TEST_F(LzProviderTest, NoPartOfAPrintablePasswordOrTheTokenSurvivesInWrittenAddressesAndForms) {
  for (const auto& pw : printablePasswords()) {
    SCOPED_TRACE(pw);
    const LzAccount a{"http://info.example", "https://open.example", "lzu1", pw};
    // The expected texts do not depend on the password, so a single leftover character fails the
    // comparison and SCOPED_TRACE names the password.
    EXPECT_EQ(WithoutSecretParams(LzPriceProductUrl(a, "guonei")),
              "https://open.example/price/getProduct?type=guonei&username=lzu1");
    // Here the address is quoted inside an error message. The closing quote and the words after it
    // must survive even when the password itself contains a quote.
    EXPECT_EQ(WithoutSecretParams("Get \"" + LzPriceUrl(a, "oil", "2021-03-02", "2021-03-09", "4711") +
                                  "\": Couldn't connect to server"),
              "Get \"https://open.example/price/getPrice?type=oil&username=lzu1&inStartDate=2021-03-02"
              "&inEndDate=2021-03-09&id=4711\": Couldn't connect to server");
    const LzSignature sig = LzSign(a);
    EXPECT_EQ(WithoutSecretParams(EncodeForm(LzProductListForm(a, sig))), "timestamp=1615278600&username=lzu1");
    EXPECT_EQ(WithoutSecretParams(EncodeForm(LzProductDetailForm(a, sig, 7, "2021-02-09", "2021-03-09", 1))),
              "endDate=2021-03-09&id=7&page=1&pagesize=30&startDate=2021-02-09&timestamp=1615278600"
              "&username=lzu1");
  }
}

// A token is made for every request: registering each would grow the last scrub's list all day. Its
// key takes it out of every form and address we write instead.
TEST_F(LzProviderTest, AMadeTokenIsLeftOutByItsKeyAndNotRegistered) {
  platform::secrets::ClearForTest();
  const LzSignature sig = LzSign(kAccount);
  // Scrub masks registered values, so text that comes back unchanged shows that LzSign did not
  // register the token. The registry is cleared beforehand so that leftovers from other tests
  // cannot interfere.
  EXPECT_EQ(platform::secrets::Scrub("token:" + sig.Token), "token:" + sig.Token);
  const std::string form = EncodeForm(LzProductListForm(kAccount, sig));
  // Makes sure the token is in the form at all; without this the next check could pass for
  // nothing.
  ASSERT_NE(form.find(sig.Token), std::string::npos);
  EXPECT_EQ(WithoutSecretParams(form).find(sig.Token), std::string::npos);
  platform::secrets::ClearForTest();
}

TEST_F(LzProviderTest, AccountComesFromTheRunModeSection) {
  auto ini = platform::config::IniFile::Parse(
      "run_mode = test\n[test]\nlz_info_url = http://i\nlz_openapi_url = https://o\nlz_username = abcd\n"
      "lz_password = efghijkl\n");
  ASSERT_FALSE(ini.err);
  testing::internal::CaptureStdout();
  // The run_mode line of the text selects the [test] section, although "prod" is passed here.
  // Standard output is captured around the call to keep it out of the test report.
  ASSERT_FALSE(utils::config::Init(ini.value, "prod"));
  testing::internal::GetCapturedStdout();
  LzAccount a = LzAccountFromSettings();
  EXPECT_EQ(a.InfoUrl, "http://i");
  EXPECT_EQ(a.OpenapiUrl, "https://o");
  EXPECT_EQ(a.Username, "abcd");
  EXPECT_EQ(a.Password, "efghijkl");
}

}  // namespace
}  // namespace tovrel_tools::http
