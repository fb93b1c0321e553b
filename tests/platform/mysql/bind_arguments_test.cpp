// Arguments bound by position, as the server stores them.
#include "platform/mysql/bind_arguments.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/mysql/pool.h"
#include "support/mariadb_scratch.h"

namespace platform::mysql {
namespace {

using testsupport::ScratchDatabase;

// gtest builds a new fixture object for each test, so each has its own args table. The insert id
// of 1 and the row count of 0 expected below depend on that.
class BindArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error();
    // DATETIME(6) keeps microseconds, and VARBINARY stores bytes without a character set.
    ASSERT_TRUE(
        db.Exec("CREATE TABLE args (id INT PRIMARY KEY AUTO_INCREMENT, b TINYINT, i BIGINT, u BIGINT UNSIGNED, "
                "f FLOAT, d DOUBLE, s VARBINARY(100), t VARCHAR(100), dtm DATETIME(6), n INT)"));
  }
  ScratchDatabase db{"bind_args"};
};

TEST_F(BindArgumentsTest, EveryKindArrivesAsGiven) {
  auto pool = Pool::Open(db.ConnectionString()).value;
  auto stmt = pool->Prepare("INSERT INTO args (b, i, u, f, d, s, t, dtm, n) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  ASSERT_FALSE(stmt.err) << stmt.err.text();
  // The values follow the column list of the statement. The text with a NUL inside is given its
  // length of 26, as it would otherwise end after "a".
  std::vector<Value> args{true,
                          std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::uint64_t>::max(),
                          0.25f,
                          0.1,
                          std::string("a\0b'\"; DROP TABLE args; --", 26),
                          std::string("名字"),
                          TimeZone::Utc().FromCivil(2021, 3, 9, 8, 30, 0, 250000),
                          std::monostate{}};
  auto r = stmt.value->Exec(args);
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value.rows_affected, 1);
  EXPECT_EQ(r.value.last_insert_id, 1);
  // HEX makes the NUL byte visible as 00, and IS NULL turns the missing value into a plain 1.
  auto rows = db.QueryRows("SELECT b, i, u, f, d, HEX(s), t, dtm, n IS NULL FROM args");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "-9223372036854775808", "18446744073709551615", "0.25", "0.1",
                                               "61006227223B2044524F50205441424C4520617267733B202D2D", "名字",
                                               "2021-03-09 08:30:00.250000", "1"}));
}

TEST_F(BindArgumentsTest, TimePointsGoInTheLocZone) {
  // Half past midnight in UTC is 08:30 the same day in Shanghai (+8) and 19:30 the day before in
  // New York (-5), so the date shifts as well.
  const TimePoint instant = TimeZone::Utc().FromCivil(2021, 3, 9, 0, 30, 0);
  struct Case {
    const char* params;
    const char* stored;
  } cases[] = {
      {"loc=UTC", "2021-03-09 00:30:00.000000"},
      {"loc=Asia%2FShanghai", "2021-03-09 08:30:00.000000"},
      {"loc=America%2FNew_York&parseTime=true", "2021-03-08 19:30:00.000000"},
  };
  // The cases use ids 101 to 103 and read back their own row; the Local case takes 200, clear of
  // them.
  int id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    auto pool = Pool::Open(db.ConnectionString(c.params)).value;
    std::vector<Value> args{std::int64_t{++id}, instant};
    auto r = pool->Exec("INSERT INTO args (id, dtm) VALUES (?, ?)", args);
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(db.QueryValue("SELECT dtm FROM args WHERE id = " + std::to_string(id)), c.stored);
  }
  auto local = Pool::Open(db.ConnectionString("loc=Local")).value;
  std::vector<Value> args{std::int64_t{200}, instant};
  ASSERT_FALSE(local->Exec("INSERT INTO args (id, dtm) VALUES (?, ?)", args).err);
  // The machine's zone is not known here, so the expected text is worked out from the same
  // instant.
  CivilTime c = TimeZone::Local().ToCivil(instant);
  char want[40];
  std::snprintf(want, sizeof want, "%04d-%02d-%02d %02d:%02d:%02d.000000", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  EXPECT_EQ(db.QueryValue("SELECT dtm FROM args WHERE id = 200"), want);
}

TEST_F(BindArgumentsTest, AWrongArgumentCountIsAnErrorAndNothingRuns) {
  auto pool = Pool::Open(db.ConnectionString()).value;
  auto stmt = pool->Prepare("INSERT INTO args (i, t) VALUES (?, ?)").value;
  // One value for two placeholders must be refused before a row is written, as the count below
  // confirms.
  std::vector<Value> one{std::int64_t{1}};
  auto r = stmt->Exec(one);
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err.text(), "mysql: statement expects 2 arguments, got 1");
  EXPECT_EQ(db.QueryValue("SELECT COUNT(*) FROM args"), "0");
  std::vector<Value> two{std::int64_t{1}, std::string("x")};
  EXPECT_FALSE(stmt->Exec(two).err);  // the statement is still usable
}

}  // namespace
}  // namespace platform::mysql
