// Raw values per column type, with parseTime off and on and the loc zones.
#include "platform/mysql/read_rows.h"

#include <gtest/gtest.h>

#include "platform/mysql/pool.h"
#include "support/mariadb_scratch.h"

namespace platform::mysql {
namespace {

using testsupport::ScratchDatabase;

// The columns stand in the same order as the values of kRow, which inserts without a column list,
// so a column added here needs its value at the same place there.
constexpr std::string_view kTable =
    "CREATE TABLE kinds (id INT PRIMARY KEY, ti TINYINT, si SMALLINT, i INT, bi BIGINT, ubi BIGINT UNSIGNED, "
    "yr YEAR, f FLOAT, d DOUBLE, dec1 DECIMAL(10,2), vc VARCHAR(40), tx TEXT, bl BLOB, dt DATE, dtm DATETIME, "
    "dtm6 DATETIME(6), ts TIMESTAMP NULL, tm TIME, js JSON, n INT NULL)";
constexpr std::string_view kRow =
    "INSERT INTO kinds VALUES (1, -8, -300, -70000, -9000000000, 18446744073709551615, 2021, 0.5, 2.25, 12.50, "
    "'名字', REPEAT('x', 5000), X'00FF10', '2021-03-09', '2021-03-09 08:30:00', '2021-03-09 08:30:00.123456', "
    "'2021-03-09 08:30:00', '-838:59:59', '{\"a\": 1}', NULL)";
// The tests read the result by position. The id is left out, so ti is index 0, dt is 12 and n is
// 18; inserting a column in the middle shifts the indexes in two tests.
constexpr std::string_view kSelect =
    "SELECT ti, si, i, bi, ubi, yr, f, d, dec1, vc, tx, bl, dt, dtm, dtm6, ts, tm, js, n FROM kinds WHERE id = ?";

// GoogleTest builds a new fixture object for each test, so every test starts by creating kinds
// with its single row, id 1. The ASSERTs in SetUp keep the test body from running when the
// database could not be prepared.
class ReadRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(db.Exec(kTable));
    ASSERT_TRUE(db.Exec(kRow));
  }
  // Runs kSelect for id 1 through a new pool opened with the given connection parameters. An error
  // is recorded as a test failure and gives back an empty Rows, so callers assert Next() before
  // they touch a row.
  Rows query(std::string_view params) {
    auto pool = Pool::Open(db.ConnectionString(params));
    // EXPECT with an early return, because the ASSERT macros only work in functions that return
    // void.
    EXPECT_FALSE(pool.err) << pool.err.text();
    if (pool.err) return {};
    auto stmt = pool.value->Prepare(kSelect);
    EXPECT_FALSE(stmt.err) << stmt.err.text();
    if (stmt.err) return {};
    Value id = std::int64_t{1};
    auto rows = stmt.value->Query(std::span(&id, 1));
    EXPECT_FALSE(rows.err) << rows.err.text();
    // The pool and the statement are destroyed on return, so the callers read a Rows that has
    // outlived both.
    return std::move(rows.value);
  }
  ScratchDatabase db{"read_rows"};
};

TEST_F(ReadRowsTest, GivesEachColumnKindItsRawValue) {
  Rows rows = query("parseTime=false");
  ASSERT_TRUE(rows.Next());
  auto r = rows.Row();
  ASSERT_EQ(r.size(), 19u);
  EXPECT_EQ(rows.Columns()[0], "ti");
  EXPECT_EQ(rows.Columns()[18], "n");
  EXPECT_EQ(std::get<std::int64_t>(r[0]), -8);
  EXPECT_EQ(std::get<std::int64_t>(r[1]), -300);
  EXPECT_EQ(std::get<std::int64_t>(r[2]), -70000);
  EXPECT_EQ(std::get<std::int64_t>(r[3]), -9000000000LL);
  EXPECT_EQ(std::get<std::uint64_t>(r[4]), 18446744073709551615ULL);
  EXPECT_EQ(std::get<std::uint64_t>(r[5]), 2021u);  // YEAR is unsigned
  EXPECT_EQ(std::get<float>(r[6]), 0.5f);
  EXPECT_EQ(std::get<double>(r[7]), 2.25);
  EXPECT_EQ(std::get<std::string>(r[8]), "12.50");
  EXPECT_EQ(std::get<std::string>(r[9]), "名字");
  EXPECT_EQ(std::get<std::string>(r[10]), std::string(5000, 'x'));
  // The length is given explicitly: built from the literal alone, the string would end at its
  // leading zero byte and be empty.
  EXPECT_EQ(std::get<std::string>(r[11]), std::string("\x00\xFF\x10", 3));
  EXPECT_EQ(std::get<std::string>(r[12]), "2021-03-09");
  EXPECT_EQ(std::get<std::string>(r[13]), "2021-03-09 08:30:00");
  EXPECT_EQ(std::get<std::string>(r[14]), "2021-03-09 08:30:00.123456");
  EXPECT_EQ(std::get<std::string>(r[15]), "2021-03-09 08:30:00");
  EXPECT_EQ(std::get<std::string>(r[16]), "-838:59:59");
  EXPECT_EQ(std::get<std::string>(r[17]), "{\"a\": 1}");
  EXPECT_TRUE(IsNull(r[18]));
  // id is the primary key, so the query matches one row and the second Next() has to report the
  // end.
  EXPECT_FALSE(rows.Next());
}

TEST_F(ReadRowsTest, ParseTimeReadsDatesAsTimePointsInTheLocZone) {
  struct Case {
    const char* params;
    TimeZone zone;
  } cases[] = {
      {"parseTime=true", TimeZone::Utc()},
      {"parseTime=true&loc=UTC", TimeZone::Utc()},
      {"parseTime=true&loc=Local", TimeZone::Local()},
      {"parseTime=true&loc=Asia%2FShanghai", TimeZone::Load("Asia/Shanghai").value},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    Rows rows = query(c.params);
    ASSERT_TRUE(rows.Next());
    auto r = rows.Row();
    EXPECT_EQ(rows.Zone().name(), c.zone.name());
    // A DATE has no time of day and is read as midnight in the loc zone, not midnight UTC.
    EXPECT_EQ(std::get<TimePoint>(r[12]), c.zone.FromCivil(2021, 3, 9, 0, 0, 0));
    EXPECT_EQ(std::get<TimePoint>(r[13]), c.zone.FromCivil(2021, 3, 9, 8, 30, 0));
    // The last argument is the microseconds: the fraction .123456 of the DATETIME(6) column must
    // survive the conversion.
    EXPECT_EQ(std::get<TimePoint>(r[14]), c.zone.FromCivil(2021, 3, 9, 8, 30, 0, 123456));
    EXPECT_EQ(std::get<TimePoint>(r[15]), c.zone.FromCivil(2021, 3, 9, 8, 30, 0));
    EXPECT_EQ(std::get<std::string>(r[16]), "-838:59:59");  // TIME stays text
  }
  // The loop compares against FromCivil of the same zone, so it can't tell whether that zone's
  // offset is right. This check pins the absolute instant: 08:30 in Shanghai, eight hours ahead,
  // is 00:30 UTC.
  Rows shanghai = query("parseTime=true&loc=Asia%2FShanghai");
  ASSERT_TRUE(shanghai.Next());
  EXPECT_EQ(std::get<TimePoint>(shanghai.Row()[13]), TimeZone::Utc().FromCivil(2021, 3, 9, 0, 30, 0));
}

TEST_F(ReadRowsTest, ZeroDatesAndNullTimes) {
  // The session's sql_mode is emptied because a mode with NO_ZERO_DATE in strict use refuses
  // '0000-00-00'. A session setting holds only for its own connection, so the SET and the INSERT
  // go in one call.
  ASSERT_TRUE(db.Exec("SET SESSION sql_mode = ''; INSERT INTO kinds (id, dt, dtm) VALUES (2, '0000-00-00', NULL)"));
  auto pool = Pool::Open(db.ConnectionString("parseTime=true")).value;
  auto rows = pool->Query("SELECT dt, dtm FROM kinds WHERE id = 2");
  ASSERT_FALSE(rows.err) << rows.err.text();
  ASSERT_TRUE(rows.value.Next());
  // A zero date becomes the default TimePoint, the epoch, and stays distinct from NULL, which the
  // next column shows.
  EXPECT_EQ(std::get<TimePoint>(rows.value.Row()[0]), TimePoint{});
  EXPECT_TRUE(IsNull(rows.value.Row()[1]));
  // Without parseTime the same zero date comes back as the server's text.
  auto text = Pool::Open(db.ConnectionString()).value->Query("SELECT dt FROM kinds WHERE id = 2");
  ASSERT_TRUE(text.value.Next());
  EXPECT_EQ(std::get<std::string>(text.value.Row()[0]), "0000-00-00");
}

TEST_F(ReadRowsTest, ManyRowsOfMixedLengthsKeepTheirOwnValues) {
  // seq_1_to_300 is a virtual table of MariaDB's Sequence engine. The lengths jump up and down:
  // row 18 holds 666 times 'S' (18 * 37 = 666), row 19 only 3 times 'T' (703 % 700). Text left
  // over from a longer neighbour would therefore show.
  ASSERT_TRUE(
      db.Exec("CREATE TABLE words (id INT PRIMARY KEY, w LONGTEXT);"
              "INSERT INTO words SELECT seq, REPEAT(CHAR(65 + seq % 26), (seq * 37) % 700) FROM seq_1_to_300"));
  auto pool = Pool::Open(db.ConnectionString()).value;
  auto rows = pool->Query("SELECT id, w FROM words ORDER BY id");
  ASSERT_FALSE(rows.err) << rows.err.text();
  // The row count is already available before the first Next().
  EXPECT_EQ(rows.value.RowCount(), 300u);
  while (rows.value.Next()) {
    auto id = std::get<std::int64_t>(rows.value.Row()[0]);
    // Rebuilds the word from the id with the formula of the INSERT, so both must change together.
    ASSERT_EQ(std::get<std::string>(rows.value.Row()[1]),
              std::string(static_cast<std::size_t>((id * 37) % 700), static_cast<char>(65 + id % 26)));
  }
}

// A statement keeps its buffers on its connection between runs: a long value does not leak into the
// next run's shorter ones, and a statement whose columns changed is read by its new columns.
TEST_F(ReadRowsTest, AStatementRunAgainReadsEachResultAfresh) {
  // Row 1 has a long text and a number, row 2 a short text and NULL, row 3 NULL and a number. Run
  // in this order, each result differs from the one before in length or in which columns are null.
  ASSERT_TRUE(
      db.Exec("CREATE TABLE again (id INT PRIMARY KEY, w LONGTEXT, n INT);"
              "INSERT INTO again VALUES (1, REPEAT('x', 100000), 7), (2, 'short', NULL), (3, NULL, 9)"));
  auto pool = Pool::Open(db.ConnectionString()).value;
  pool->SetMaxOpenConns(1);  // every run on the one connection, with its statement handle
  auto stmt = pool->Prepare("SELECT * FROM again WHERE id = ?");
  ASSERT_FALSE(stmt.err) << stmt.err.text();
  auto run = [&](std::int64_t id) {
    Value arg = id;
    auto rows = stmt.value->Query(std::span(&arg, 1));
    EXPECT_FALSE(rows.err) << rows.err.text();
    return std::move(rows.value);
  };
  // The second round puts the long value right after a run whose text was NULL, an order the first
  // round doesn't have.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // first is still alive while second and third are fetched. With one connection allowed, a
    // result that held on to it would leave none for the next run.
    Rows first = run(1);
    ASSERT_TRUE(first.Next());
    EXPECT_EQ(std::get<std::string>(first.Row()[1]), std::string(100000, 'x'));
    EXPECT_EQ(std::get<std::int64_t>(first.Row()[2]), 7);
    Rows second = run(2);
    ASSERT_TRUE(second.Next());
    EXPECT_EQ(std::get<std::string>(second.Row()[1]), "short");
    EXPECT_TRUE(IsNull(second.Row()[2]));
    Rows third = run(3);
    ASSERT_TRUE(third.Next());
    EXPECT_TRUE(IsNull(third.Row()[1]));
    EXPECT_EQ(std::get<std::int64_t>(third.Row()[2]), 9);
  }
  // As many columns, one of another type (the client refuses a changed count, and keeps the names).
  ASSERT_TRUE(db.Exec("ALTER TABLE again MODIFY n VARCHAR(10)"));
  // The statement was prepared while n was an INT, and row 3 held the number 9. After the change
  // the same handle has to deliver it as the text "9".
  Rows altered = run(3);
  ASSERT_EQ(altered.Columns(), (std::vector<std::string>{"id", "w", "n"}));
  ASSERT_TRUE(altered.Next());
  EXPECT_TRUE(IsNull(altered.Row()[1]));
  EXPECT_EQ(std::get<std::string>(altered.Row()[2]), "9");
}

// An operator adds or drops a column while the service runs: its prepared statements go on reading,
// each result by its own columns, as a process started afterwards would.
TEST_F(ReadRowsTest, AStatementReadsOnAfterItsTableGainsOrLosesAColumn) {
  ASSERT_TRUE(db.Exec("CREATE TABLE grows (id INT PRIMARY KEY, a INT); INSERT INTO grows VALUES (1, 10)"));
  auto pool = Pool::Open(db.ConnectionString()).value;
  pool->SetMaxOpenConns(1);  // every run on the one connection, with its statement handle
  auto stmt = pool->Prepare("SELECT * FROM grows WHERE id = ?");
  ASSERT_FALSE(stmt.err) << stmt.err.text();
  auto run = [&] {
    Value arg = std::int64_t{1};
    auto rows = stmt.value->Query(std::span(&arg, 1));
    EXPECT_FALSE(rows.err) << rows.err.text();
    return std::move(rows.value);
  };
  // Runs the statement once with the old columns, so that the changes below meet a handle already
  // used.
  ASSERT_TRUE(run().Next());
  struct Change {
    const char* alter;
    std::vector<std::string> columns;
  };
  const Change changes[] = {
      {"ALTER TABLE grows ADD COLUMN b VARCHAR(10) NOT NULL DEFAULT 'new'", {"id", "a", "b"}},
      {"ALTER TABLE grows DROP COLUMN a", {"id", "b"}},
  };
  // The changes build on each other: columns id, a become id, a, b and then id, b. The last step
  // returns to two columns, so the count alone would not tell it from the start.
  for (const Change& change : changes) {
    SCOPED_TRACE(change.alter);
    ASSERT_TRUE(db.Exec(change.alter));
    Rows rows = run();
    EXPECT_EQ(rows.Columns(), change.columns);
    ASSERT_TRUE(rows.Next());
    // b is the last column after both changes, and the existing row received its default 'new'
    // when the column was added.
    EXPECT_EQ(std::get<std::string>(rows.Row().back()), "new");
    EXPECT_FALSE(rows.Next());
  }
}

TEST_F(ReadRowsTest, StatementsWithoutResultGiveNoColumns) {
  auto pool = Pool::Open(db.ConnectionString()).value;
  auto rows = pool->Query("UPDATE kinds SET i = 5 WHERE id = 1");
  ASSERT_FALSE(rows.err) << rows.err.text();
  EXPECT_TRUE(rows.value.Columns().empty());
  EXPECT_FALSE(rows.value.Next());
  // Read through the scratch database rather than the pool, to confirm that the UPDATE took effect
  // although it returned no columns.
  EXPECT_EQ(db.QueryValue("SELECT i FROM kinds WHERE id = 1"), "5");
}

}  // namespace
}  // namespace platform::mysql
