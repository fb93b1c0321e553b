#include "tovrel_tools/orm/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "tovrel_tools/orm/field_value.h"
#include "tovrel_tools/orm/naming.h"
#include "tovrel_tools/orm/struct_tag.h"

namespace {
namespace orm = tovrel_tools::orm;
using orm::Value;

TEST(SnakeCase, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"EdbinfoSendMsgRecord", "edbinfo_send_msg_record"},
               {"XxYY", "xx_y_y"},
               {"TradeCode", "trade_code"},
               {"Unitid", "unitid"},
               {"TempId", "temp_id"},
               {"_Abc", "_abc"},
               {"User_id", "user_id"},
               {"UserId", "user_id"},
               {"Id", "id"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(orm::snakeString(c.in), c.out);
  }
  EXPECT_EQ(orm::snakeStringWithAcronym("UserID"), "user_id");
  EXPECT_EQ(orm::camelString("trade_code"), "TradeCode");
}

TEST(StructTag, Grammar) {
  auto t = orm::parseStructTag("column(id);pk");
  EXPECT_TRUE(t.Has("pk"));
  EXPECT_EQ(t.Value("column"), "id");
  t = orm::parseStructTag("COLUMN(x);PK");
  EXPECT_TRUE(t.Has("pk"));
  EXPECT_EQ(t.Value("column"), "x");
  t = orm::parseStructTag(" column(SEC_NAME); ;column( Later )");
  EXPECT_EQ(t.Value("column"), " Later ");

  ::testing::internal::CaptureStdout();
  t = orm::parseStructTag("colum(x);null");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(t.Has("null"));
  EXPECT_FALSE(t.HasValue("column"));
  ::testing::internal::CaptureStdout();
  orm::parseStructTag("abc");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("[ORM]", 0), 0u);
  EXPECT_EQ(out.size(), std::string("[ORM]2021/03/09 08:30:00 unsupport orm tag abc\n").size());
  EXPECT_NE(out.find(" unsupport orm tag abc\n"), std::string::npos);
}

TEST(ToStr, TextForms) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {{Value(true), "true"},         {Value(0.1), "0.1"},   {Value(2.5), "2.5"},
               {Value(3.0), "3"},              {Value(1e21), "1000000000000000000000"},
               {Value(0.1f), "0.1"},          {Value(int64_t{-7}), "-7"},
               {Value(uint64_t{18446744073709551615ULL}), "18446744073709551615"},
               {Value(std::string("12.50")), "12.50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(orm::ToStr(c.v), c.text);
  }
  const std::string t = orm::ToStr(Value(platform::FromLocal(2021, 3, 9, 8, 30, 0)));
  EXPECT_EQ(t.rfind("2021-03-09 08:30:00 ", 0), 0u) << t;
  const std::string frac =
      orm::NaturalTimeText(platform::FromLocal(2021, 3, 9, 8, 30, 0) + std::chrono::milliseconds(500));
  EXPECT_EQ(frac.rfind("2021-03-09 08:30:00.5 ", 0), 0u) << frac;
}

// What %v writes for a time point, put together the slow way with the C library.
std::string ReferenceTimeText(orm::Time t) {
  const auto since = t.time_since_epoch();
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  const auto frac = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  const std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  std::string out = buf;
  if (frac != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  std::strftime(buf, sizeof buf, " %z %Z", &tm);
  return out + buf;
}

TEST(NaturalText, TimePoints) {
  using namespace std::chrono_literals;
  const orm::Time base = platform::FromLocal(2021, 3, 9, 8, 30, 0);
  const orm::Time cases[] = {base,
                             base + 500ms,
                             base + 1ns,
                             base + 123456789ns,
                             base + 100us,
                             platform::FromLocal(1969, 12, 31, 23, 59, 59) + 250ms,
                             platform::FromLocal(9999, 12, 31, 23, 59, 59),
                             platform::FromLocal(2021, 7, 1, 0, 0, 0)};
  for (const orm::Time t : cases) {
    const std::string want = ReferenceTimeText(t);
    SCOPED_TRACE(want);
    EXPECT_EQ(orm::NaturalTimeText(t), want);
    EXPECT_EQ(orm::NaturalText(Value(t)), want);
  }
}

TEST(NaturalText, FloatsNullAndText) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {{Value(1e6), "1e+06"},     {Value(123456.0), "123456"},     {Value(1234567.0), "1.234567e+06"},
               {Value(0.0001), "0.0001"}, {Value(0.00001), "1e-05"},       {Value(0.5), "0.5"},
               {Value(Value()), "<nil>"}, {Value(std::string("a")), "a"}, {Value(false), "false"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(orm::NaturalText(c.v), c.text);
  }
}

TEST(StrTo, Numbers) {
  struct IntCase {
    const char* in;
    int64_t i;
    uint64_t u;
  } ints[] = {{"42", 42, 42},
              {"-42", -42, 42},
              {"+7", 7, 7},
              {"9223372036854775808", INT64_MIN, 9223372036854775808ULL},
              {"-9223372036854775809", INT64_MAX, 9223372036854775809ULL},
              {"18446744073709551616", 0, 0},
              {"12.5", 0, 0},
              {"", 0, 0},
              {"abc", 0, 0}};
  for (const auto& c : ints) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(orm::StrToInt64(c.in), c.i);
    EXPECT_EQ(orm::StrToUint64(c.in), c.u);
  }
  EXPECT_EQ(orm::StrToFloat64("12.50"), 12.5);
  EXPECT_EQ(orm::StrToFloat64("-1e3"), -1000);
  EXPECT_EQ(orm::StrToFloat64("x"), 0);
  EXPECT_TRUE(std::isinf(orm::StrToFloat64("1e999")));
  EXPECT_TRUE(std::isinf(orm::StrToFloat64("-Inf")));
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(orm::StrToBool(yes)) << yes;
  for (const char* no : {"0", "yes", "", "tRUE"}) EXPECT_FALSE(orm::StrToBool(no)) << no;
}

TEST(SetFieldValue, ConversionsByTarget) {
  int64_t i = 5;
  orm::setFieldValue(i, Value());
  EXPECT_EQ(i, 0);
  orm::setFieldValue(i, Value(std::string("9223372036854775808")));
  EXPECT_EQ(i, INT64_MIN);
  int8_t narrow = 0;
  orm::setFieldValue(narrow, Value(int64_t{300}));
  EXPECT_EQ(narrow, 44);  // truncated to the field's width
  double d = 1;
  orm::setFieldValue(d, Value(std::string("12.50")));
  EXPECT_EQ(d, 12.5);
  orm::setFieldValue(d, Value(1.5f));
  EXPECT_EQ(d, 1.5);
  std::string s = "x";
  orm::setFieldValue(s, Value(std::string("12.50")));
  EXPECT_EQ(s, "12.50");
  orm::setFieldValue(s, Value(3.0));
  EXPECT_EQ(s, "3");
  bool b = false;
  orm::setFieldValue(b, Value(int64_t{1}));
  EXPECT_TRUE(b);
  orm::setFieldValue(b, Value(std::string("yes")));
  EXPECT_FALSE(b);

  const orm::Time keep = platform::FromLocal(2000, 1, 1);
  struct TimeCase {
    const char* text;
    orm::Time want;
  } times[] = {{"2021-03-09 08:30:00", platform::FromLocal(2021, 3, 9, 8, 30, 0)},
               {"2021-03-09 08:30:00.123456", platform::FromLocal(2021, 3, 9, 8, 30, 0)},
               {"2021-03-09", platform::FromLocal(2021, 3, 9)},
               {"2021-03-09 08", platform::FromLocal(2021, 3, 9)},
               {"08:30:00", keep},
               {"0000-00-00 00:00:00", keep}};
  for (const auto& c : times) {
    SCOPED_TRACE(c.text);
    orm::Time t = keep;
    orm::setFieldValue(t, Value(std::string(c.text)));
    EXPECT_EQ(t, c.want);
  }
  orm::Time t = keep;
  orm::setFieldValue(t, Value());
  EXPECT_TRUE(orm::IsZero(t));

  orm::NullInt64 ni{3, true};
  orm::setFieldValue(ni, Value(std::string("abc")));
  EXPECT_EQ(ni, (orm::NullInt64{3, true}));  // unreadable: unchanged
  orm::setFieldValue(ni, Value(std::string("42")));
  EXPECT_EQ(ni, (orm::NullInt64{42, true}));
  orm::setFieldValue(ni, Value());
  EXPECT_FALSE(ni.Valid);
  orm::NullBool nb;
  orm::setFieldValue(nb, Value(int64_t{1}));
  EXPECT_EQ(nb, (orm::NullBool{true, true}));
  std::optional<double> od;
  orm::setFieldValue(od, Value(std::string("2.5")));
  EXPECT_EQ(od, 2.5);
  orm::setFieldValue(od, Value());
  EXPECT_FALSE(od.has_value());
}

TEST(CollectFieldValue, ValuesSent) {
  EXPECT_EQ(std::get<double>(orm::collectFieldValue(0.1f)), 0.1);
  EXPECT_TRUE(orm::IsNull(orm::collectFieldValue(orm::Time{})));
  EXPECT_TRUE(orm::IsNull(orm::collectFieldValue(orm::NullString{})));
  EXPECT_TRUE(orm::IsNull(orm::collectFieldValue(std::optional<int>{})));
  EXPECT_EQ(std::get<int64_t>(orm::collectFieldValue(int16_t{-3})), -3);
  EXPECT_EQ(std::get<uint64_t>(orm::collectFieldValue(uint8_t{3})), 3u);
}

}  // namespace
