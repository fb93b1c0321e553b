/*
 * Checks that WithoutSecretParams takes pairs with a secret key out of forms, addresses and error
 * texts and leaves the rest alone. The first test is a table of pair positions, key spellings and
 * quoting. The second registers a value with platform::secrets and shows that registered values
 * are masked before the pairs are removed; it clears that shared registry at the end.
 */
#include "tovrel_tools/http/secret_param_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/secrets/secrets.h"

namespace tovrel_tools::http {
namespace {

TEST(SecretParamFilterTest, SecretPairsAreLeftOutAndTheRestIsUnchanged) {
  // One separator goes with each pair: "a=1&password=x" becomes "a=1" with no trailing `&`, and an
  // address whose only pair is removed loses its `?` as well. Keys match as a whole in any letter
  // case, so PassWord is removed while csrf_token and password_hint stay.
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"form, first pair", "password=s3cr%26t&timestamp=1615278600&username=lzu1",
       "timestamp=1615278600&username=lzu1"},
      {"provider token", "password=x&timestamp=1615278600&token=5a6584b2&username=lzu1",
       "timestamp=1615278600&username=lzu1"},
      {"apostrophe inside", "a=1&password=it's'me&b=2", "a=1&b=2"},
      {"apostrophe inside a quoted address", "Get \"https://h/p?password=a'b&type=oil\": refused",
       "Get \"https://h/p?type=oil\": refused"},
      {"form, middle pair", "endDate=2021-03-09&id=5&page=1&pagesize=30&password=x%2By&startDate=2021-02-09",
       "endDate=2021-03-09&id=5&page=1&pagesize=30&startDate=2021-02-09"},
      {"form, last pair", "a=1&password=x", "a=1"},
      {"form, only pair", "password=x", ""},
      {"price query", "https://h/price/getProduct?password=p&type=guonei&username=u",
       "https://h/price/getProduct?type=guonei&username=u"},
      {"only query pair", "https://h/p?password=p", "https://h/p"},
      {"error text", "Get \"https://h/price/getPrice?password=p&type=oil&id=7\": Timeout was reached",
       "Get \"https://h/price/getPrice?type=oil&id=7\": Timeout was reached"},
      {"error text, last pair", "Get \"https://h/x?a=1&password=p\": refused", "Get \"https://h/x?a=1\": refused"},
      {"wechat token", "https://api/cgi-bin/token?grant_type=client_credential&appid=wx1&secret=abc",
       "https://api/cgi-bin/token?grant_type=client_credential&appid=wx1"},
      {"wechat send", "https://api/cgi-bin/message/template/send?access_token=TOKEN",
       "https://api/cgi-bin/message/template/send"},
      {"letter case", "PassWord=x&b=2", "b=2"},
      {"empty value", "password=&b=2", "b=2"},
      {"two of them", "password=a&x=1&password=b", "x=1"},
      {"longer key", "mypassword=x&password_hint=y&old_password=z", "mypassword=x&password_hint=y&old_password=z"},
      {"token inside another key", "csrf_token=x&tokens=y", "csrf_token=x&tokens=y"},
      {"no value sign", "password is required", "password is required"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithoutSecretParams(c.text), c.want);
  }
}

// A registered value holding a sign that ends a pair goes whole, not just up to that sign.
TEST(SecretParamFilterTest, RegisteredValuesGoWholeBeforeThePairsAreLeftOut) {
  // The value contains a double quote, `&`, `;` and a space. Removing the pair first would stop at
  // one of these and leave the tail of the secret in the text.
  const std::string secret = "Wx2'x\"y%+&=; \xc3\xbc\xe7\xa7\x98z";
  platform::secrets::Add(secret);
  EXPECT_EQ(WithoutSecretParams("Get \"https://api/cgi-bin/token?appid=wx1&secret=" + secret + "\": refused"),
            "Get \"https://api/cgi-bin/token?appid=wx1\": refused");
  // Without a key in front there is no pair to remove, so the masked value stays visible as stars.
  EXPECT_EQ(WithoutSecretParams("note " + secret + " end"), "note ****** end");
  platform::secrets::ClearForTest();
}

}  // namespace
}  // namespace tovrel_tools::http
