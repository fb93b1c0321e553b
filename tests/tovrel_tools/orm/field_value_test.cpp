#include "tovrel_tools/orm/field_value.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
namespace orm = tovrel_tools::orm;
using orm::Value;

// Reads `v` into a target of type T that held `before`; returns what it holds afterwards.
template <class T>
T read(T before, const Value& v) {
  orm::setFieldValue(before, v);
  return before;
}

TEST(SetFieldValue, NumbersTextAndBooleans) {
  const Value null;
  const Value text_decimal(std::string("12.50"));
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"NULL gives 0", read<int64_t>(5, null) == 0},
      {"a too large decimal text wraps", read<int64_t>(0, Value(std::string("9223372036854775808"))) == INT64_MIN},
      {"cut to the field's width", read<int8_t>(0, Value(int64_t{300})) == 44},
      {"decimal text into a float", read<double>(1, text_decimal) == 12.5},
      {"a float column into a double", read<double>(1, Value(1.5f)) == 1.5},
      {"decimal text kept as text", read<std::string>("x", text_decimal) == "12.50"},
      {"a double as text has no exponent", read<std::string>("x", Value(3.0)) == "3"},
      {"NULL empties a text", read<std::string>("x", null).empty()},
      {"integer 1 is true", read<bool>(false, Value(int64_t{1}))},
      {"yes is not a boolean", !read<bool>(true, Value(std::string("yes")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.ok);
  }
}

TEST(SetFieldValue, TimeTexts) {
  const orm::Time keep = platform::FromLocal(2000, 1, 1);
  struct Case {
    const char* text;
    orm::Time want;
  } cases[] = {{"2021-03-09 08:30:00", platform::FromLocal(2021, 3, 9, 8, 30, 0)},
               {"2021-03-09 08:30:00.123456", platform::FromLocal(2021, 3, 9, 8, 30, 0)},
               {"2021-03-09", platform::FromLocal(2021, 3, 9)},
               {"2021-03-09 08", platform::FromLocal(2021, 3, 9)},
               {"08:30:00", keep},
               {"0000-00-00 00:00:00", keep}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read(keep, Value(std::string(c.text))), c.want);
  }
  EXPECT_TRUE(orm::IsZero(read(keep, Value())));
}

TEST(SetFieldValue, NullableTargets) {
  EXPECT_EQ(read(orm::NullInt64{3, true}, Value(std::string("abc"))), (orm::NullInt64{3, true}));  // unchanged
  EXPECT_EQ(read(orm::NullInt64{3, true}, Value(std::string("42"))), (orm::NullInt64{42, true}));
  EXPECT_EQ(read(orm::NullInt64{3, true}, Value()), orm::NullInt64{});
  EXPECT_EQ(read(orm::NullBool{}, Value(int64_t{1})), (orm::NullBool{true, true}));
  EXPECT_EQ(read(std::optional<double>{}, Value(std::string("2.5"))), 2.5);
  EXPECT_EQ(read(std::optional<double>{1.0}, Value()), std::nullopt);
}

TEST(CollectFieldValue, ValuesSent) {
  EXPECT_EQ(std::get<double>(orm::collectFieldValue(0.1f)), 0.1);  // 0.1f goes out as 0.1, not 0.100000001
  EXPECT_TRUE(orm::IsNull(orm::collectFieldValue(orm::Time{})));
  EXPECT_TRUE(orm::IsNull(orm::collectFieldValue(orm::NullString{})));
  EXPECT_TRUE(orm::IsNull(orm::collectFieldValue(std::optional<int>{})));
  EXPECT_EQ(std::get<int64_t>(orm::collectFieldValue(int16_t{-3})), -3);
  EXPECT_EQ(std::get<uint64_t>(orm::collectFieldValue(uint8_t{3})), 3u);
}

}  // namespace
