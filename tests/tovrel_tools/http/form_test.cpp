/*
 * Checks on fixed examples how a form value is escaped and in what order a form's pairs are
 * written.
 */
#include "tovrel_tools/http/form.h"

#include <gtest/gtest.h>

namespace tovrel_tools::http {
namespace {

// A blank becomes "+", so a real plus has to become "%2B"; Chinese text is escaped per UTF-8 byte,
// three to a character here.
TEST(FormTest, EscapesLikeAFormValue) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"abcXYZ019-_.~", "abcXYZ019-_.~"},
      {"a b", "a+b"},
      {"a+b", "a%2Bb"},
      {"a&b=c", "a%26b%3Dc"},
      {"100%", "100%25"},
      {"/?#", "%2F%3F%23"},
      {"隆众", "%E9%9A%86%E4%BC%97"},
      {"", ""},
      {"\"'<>", "%22%27%3C%3E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(QueryEscape(c.in), c.want);
  }
}

// Capitals sort before small letters in byte order, which puts "Zed" first; keys are escaped like
// values.
TEST(FormTest, PairsInAscendingByteOrder) {
  Form form{{"username", "u"}, {"page", "2"}, {"Zed", "z"}, {"endDate", "2021-03-09"}, {"a b", "c d"}};
  EXPECT_EQ(EncodeForm(form), "Zed=z&a+b=c+d&endDate=2021-03-09&page=2&username=u");
  EXPECT_EQ(EncodeForm({}), "");
}

}  // namespace
}  // namespace tovrel_tools::http
