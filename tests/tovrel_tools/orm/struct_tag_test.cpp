/*
 * Checks how parseStructTag splits an ORM tag at semicolons into flags and named values, and what
 * it prints for a flag it does not know. Both tests capture standard output around the parse, and
 * each capture must be ended before the next one starts.
 */
#include "tovrel_tools/orm/struct_tag.h"

#include <gtest/gtest.h>

namespace {
namespace orm = tovrel_tools::orm;

TEST(StructTag, Grammar) {
  struct Case {
    const char* tag;
    bool pk, null;
    const char* column;  // nullptr: no column value
  } cases[] = {
      {"column(id);pk", true, false, "id"},
      {"COLUMN(x);PK", true, false, "x"},                                // names in any case
      {" column(SEC_NAME); ;column( Later )", false, false, " Later "},  // the last one counts, kept as written
      {"colum(x);null", false, true, nullptr},                           // an unknown name with a value is skipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    ::testing::internal::CaptureStdout();
    // All these tags must parse without output, even the unknown name that carries a value.
    const auto t = orm::parseStructTag(c.tag);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(t.Has("pk"), c.pk);
    EXPECT_EQ(t.Has("null"), c.null);
    EXPECT_EQ(t.HasValue("column"), c.column != nullptr);
    if (c.column) {
      EXPECT_EQ(t.Value("column"), c.column);
    }
  }
}

TEST(StructTag, AnUnknownFlagIsReportedOnTheDebugLog) {
  ::testing::internal::CaptureStdout();
  (void)orm::parseStructTag("abc");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[ORM]", 0), 0u);
  // The time in the line changes from run to run, so a sample line of equal width checks the
  // length alone.
  EXPECT_EQ(out.size(), std::string("[ORM]2021/03/09 08:30:00 unsupport orm tag abc\n").size());
  EXPECT_NE(out.find(" unsupport orm tag abc\n"), std::string::npos);
}

}  // namespace
