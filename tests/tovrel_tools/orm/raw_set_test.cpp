/*
 * Sends raw SQL to a real test database and checks how results land in registered and unregistered
 * records, nested records, optionals, scalars and lists. ORM_MODEL describes the record types of
 * rawtest to the orm, and the fixture registers Longzhonginfo alone, so both ways of matching
 * columns are exercised. SetUp must bring up the database environment before a test calls NewOrm,
 * and tests that use the longzhonginfo table first switch to edb with Using. Most rows come from
 * constant SELECTs, which keeps the expected values beside the query. An error reads as true, so
 * ASSERT_FALSE on a call means that it succeeded.
 */
#include "tovrel_tools/orm/raw_set.h"

#include <gtest/gtest.h>

#include "support/orm_env.h"
#include "tovrel_tools/orm/orm.h"

namespace rawtest {
namespace orm = tovrel_tools::orm;

// Registered: filled by exact column name.
struct Longzhonginfo {
  // The "pk" tag makes this the value that stands for the whole record when one is passed as a
  // query argument.
  int64_t LongzhonginfoId = 0;
  std::string TradeCode;
  std::string SecName;
  std::string Unit;
};
ORM_MODEL(Longzhonginfo, ORM_FIELD(LongzhonginfoId, "pk"), ORM_FIELD(TradeCode, ""), ORM_FIELD(SecName, ""),
          ORM_FIELD(Unit, ""));

// Unregistered: by annotation or snake case.
struct Sellers {
  // With an empty tag the column name is the snake case of the field name, here admin_id.
  int64_t AdminId = 0;
  std::string RealName;
  std::string Mobile;
};
ORM_MODEL(Sellers, ORM_FIELD(AdminId, ""), ORM_FIELD(RealName, ""), ORM_FIELD(Mobile, ""));

struct Named {
  // The annotation is matched with its case: SEC_NAME fills this field even when a later sec_name
  // column is in the same row.
  std::string SecName;
  double Price = 0;
  std::string PriceText;
  int64_t Big = 0;
  // These three take a DATETIME, a DATE and a TIME column. The first two parse; a bare time of day
  // does not and leaves its field as it was.
  orm::Time When{};
  orm::Time Day{};
  orm::Time Clock{};
};
ORM_MODEL(Named, ORM_FIELD(SecName, "column(SEC_NAME);"), ORM_FIELD(Price, ""), ORM_FIELD(PriceText, ""),
          ORM_FIELD(Big, ""), ORM_FIELD(When, ""), ORM_FIELD(Day, ""), ORM_FIELD(Clock, ""));

struct Inner {
  std::string City;
};
ORM_MODEL(Inner, ORM_FIELD(City, ""));
// Place has no column of its own: a city column goes through to Place.City.
struct Outer {
  std::string Name;
  Inner Place;
};
ORM_MODEL(Outer, ORM_FIELD(Name, ""), ORM_FIELD(Place, ""));
struct TwoCities {  // two fields, one nested, that read the same column
  Inner Place;
  std::string City;
};
ORM_MODEL(TwoCities, ORM_FIELD(Place, ""), ORM_FIELD(City, ""));

}  // namespace rawtest

namespace {
namespace orm = tovrel_tools::orm;
using namespace rawtest;

class RawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = testsupport::OrmEnv::Get([] { orm::RegisterModel<Longzhonginfo>(); });
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
    // env_.
    if (!env_) FAIL() << "no test database server: start one with scripts/local-db.sh";
  }
  // Borrowed from OrmEnv::Get; the fixture does not delete it.
  testsupport::OrmEnv* env_ = nullptr;
};

TEST_F(RawTest, QueryRowIntoAnEmptyRecordReference) {
  auto o = orm::NewOrm();
  ASSERT_FALSE(o.Using("edb"));
  std::optional<Longzhonginfo> info;
  // Finding no row is an error for QueryRow, and the optional stays empty instead of holding a
  // default record.
  platform::Error err = o.Raw("SELECT * FROM longzhonginfo WHERE longzhonginfo_id=?", 424242).QueryRow(info);
  EXPECT_EQ(err.text(), "<QuerySeter> no row found");
  EXPECT_FALSE(info.has_value());

  int64_t count = -1;
  // MAX over no rows still gives one row, holding NULL. That turns the -1 into 0, so NULL is
  // written as zero and not skipped. This has to come before the INSERT, whose id would become the
  // maximum.
  ASSERT_FALSE(o.Raw("SELECT MAX(longzhonginfo_id) AS count FROM longzhonginfo").QueryRow(count));
  EXPECT_EQ(count, 0);

  ASSERT_FALSE(o.Raw("INSERT INTO longzhonginfo (longzhonginfo_id, trade_code, sec_name, unit) VALUES (?, ?, ?, ?)",
                     424242, "LZ1", "钢材", "元/吨")
                   .Exec()
                   .err);
  // The same optional is used again: a row that came gives it a value.
  err = o.Raw("SELECT * FROM longzhonginfo WHERE longzhonginfo_id=?", 424242).QueryRow(info);
  ASSERT_FALSE(err) << err.text();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->TradeCode, "LZ1");
  EXPECT_EQ(info->SecName, "钢材");
  EXPECT_EQ(info->Unit, "元/吨");
}

TEST_F(RawTest, RegisteredRecordsTakeTheLastSameNamedColumn) {
  auto o = orm::NewOrm();
  ASSERT_FALSE(o.Using("edb"));
  std::vector<Longzhonginfo> infos;
  // Both sec_name columns match SecName and are applied from left to right, so "second" replaces
  // "first".
  auto [n, err] = o.Raw("SELECT 'first' AS sec_name, 'LZ9' AS trade_code, 'second' AS sec_name").QueryRows(infos);
  ASSERT_FALSE(err) << err.text();
  ASSERT_EQ(n, 1);
  EXPECT_EQ(infos[0].SecName, "second");
  EXPECT_EQ(infos[0].TradeCode, "LZ9");
}

// A record's column map is kept between statements: each result is still read by its own columns.
TEST_F(RawTest, EachResultOfARegisteredRecordIsReadByItsOwnColumns) {
  auto o = orm::NewOrm();
  ASSERT_FALSE(o.Using("edb"));
  const struct {
    const char* sql;
    const char* trade_code;
    const char* sec_name;
    const char* unit;
  } cases[] = {
      {"SELECT 'a' AS trade_code, 'b' AS sec_name, 'c' AS unit", "a", "b", "c"},
      {"SELECT 'a' AS unit, 'b' AS trade_code, 'c' AS sec_name", "b", "c", "a"},
      {"SELECT 'a' AS sec_name", "", "a", ""},
      {"SELECT 'a' AS trade_code, 'b' AS sec_name, 'c' AS unit", "a", "b", "c"},
      {"SELECT 'a' AS sec_name, 'b' AS trade_code, 'c' AS sec_name", "b", "c", ""},
  };
  // The second round reads every shape again after all the others. Within a round the first query
  // also comes back as the fourth, after results with other column orders and counts, so a map
  // kept from an earlier result would put values in the wrong fields.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.sql);
      // A new record for each case, so a field without a column shows its default "" and not a
      // value of the case before.
      Longzhonginfo info;
      ASSERT_FALSE(o.Raw(c.sql).QueryRow(info));
      EXPECT_EQ(info.TradeCode, c.trade_code);
      EXPECT_EQ(info.SecName, c.sec_name);
      EXPECT_EQ(info.Unit, c.unit);
    }
  }
}

TEST_F(RawTest, UnregisteredRecordsTakeTheLastSameNamedColumnAndAnnotatedNames) {
  auto o = orm::NewOrm();
  std::vector<Sellers> sellers;
  // Mobile gets 'a' and then 'b'. The columns are not in field order, so matching goes by name.
  auto [n, err] = o.Raw("SELECT 'Li' AS real_name, 'a' AS mobile, 'b' AS mobile, 7 AS admin_id").QueryRows(sellers);
  ASSERT_FALSE(err) << err.text();
  ASSERT_EQ(n, 1);
  EXPECT_EQ(sellers[0].Mobile, "b");
  EXPECT_EQ(sellers[0].AdminId, 7);
  EXPECT_EQ(sellers[0].RealName, "Li");

  Named named;
  // A start value other than the default tells "left unchanged" from "reset to zero".
  named.Clock = platform::FromLocal(2000, 1, 1);
  ASSERT_FALSE(o.Raw("SELECT 'x' AS SEC_NAME, 'y' AS sec_name, CAST(12.50 AS DECIMAL(10,2)) AS price, "
                     "CAST(12.50 AS DECIMAL(10,2)) AS price_text, '9223372036854775808' AS big, "
                     "CAST('2021-03-09 08:30:00' AS DATETIME) AS `when`, CAST('2021-03-09' AS DATE) AS day, "
                     "CAST('08:30:00' AS TIME) AS clock")
                   .QueryRow(named));
  EXPECT_EQ(named.SecName, "x");
  EXPECT_EQ(named.Price, 12.5);
  // The text target keeps the scale of the DECIMAL, while the double above holds just 12.5.
  EXPECT_EQ(named.PriceText, "12.50");
  // The column text is 2^63, one more than INT64_MAX; it wraps to -2^63 instead of failing.
  EXPECT_EQ(named.Big, INT64_MIN);
  EXPECT_EQ(named.When, platform::FromLocal(2021, 3, 9, 8, 30, 0));
  EXPECT_EQ(named.Day, platform::FromLocal(2021, 3, 9));
  EXPECT_EQ(named.Clock, platform::FromLocal(2000, 1, 1));  // too short a text: unchanged
}

TEST_F(RawTest, QueryRowsReplacesTheListOnlyWhenRowsCame) {
  auto o = orm::NewOrm();
  std::vector<Sellers> list(2);
  list[0].RealName = "kept";
  // WHERE 1=0 gives a result with columns but no rows. That is no error for QueryRows, and the two
  // old elements stay.
  auto [none, err] = o.Raw("SELECT 1 AS admin_id FROM DUAL WHERE 1=0").QueryRows(list);
  ASSERT_FALSE(err);
  EXPECT_EQ(none, 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].RealName, "kept");
  auto [one, err1] = o.Raw("SELECT 5 AS admin_id").QueryRows(list);
  ASSERT_FALSE(err1);
  EXPECT_EQ(one, 1);
  // One row replaces both old elements. RealName is empty below because the element is new, not
  // the old one with AdminId written over it.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].AdminId, 5);
  EXPECT_EQ(list[0].RealName, "");

  std::vector<std::optional<Outer>> outers;
  // List elements may be optionals too; the row that came gives the element a value.
  auto [k, err2] = o.Raw("SELECT 'n' AS name, 'Shanghai' AS city").QueryRows(outers);
  ASSERT_FALSE(err2);
  ASSERT_EQ(k, 1);
  EXPECT_EQ(outers[0]->Name, "n");
  EXPECT_EQ(outers[0]->Place.City, "Shanghai");  // nested records are filled field by field

  std::vector<TwoCities> twice;
  auto [t, err_twice] = o.Raw("SELECT 'Shanghai' AS city").QueryRows(twice);
  ASSERT_FALSE(err_twice);
  ASSERT_EQ(t, 1);
  EXPECT_EQ(twice[0].Place.City, "Shanghai");  // each field that reads a column gets its whole value
  EXPECT_EQ(twice[0].City, "Shanghai");

  std::vector<int64_t> ids;
  std::vector<std::optional<std::string>> names;
  // Scalar lists are filled side by side, one list for each column, so equal indexes belong to the
  // same row. NULL becomes an empty optional and still takes its place in the list.
  auto [rows, err3] = o.Raw("SELECT 1, 'a' UNION ALL SELECT 2, NULL").QueryRows(ids, names);
  ASSERT_FALSE(err3) << err3.text();
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2}));
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "a");
  EXPECT_FALSE(names[1].has_value());
}

// QueryEach hands each row over as it is read, mapped as QueryRows maps it; the first error of the
// receiver ends the handing over, and a failure of the query itself, even after rows, wins.
TEST_F(RawTest, QueryEachHandsOverRowByRowAndStopsAtTheFirstError) {
  auto o = orm::NewOrm();
  std::vector<std::string> seen;
  // seq_1_to_3 is a virtual table of MariaDB's sequence engine with the rows 1, 2 and 3, so
  // nothing has to be inserted first.
  auto [n, err] = o.Raw("SELECT CONCAT('n', seq) AS name, CONCAT('c', seq) AS city FROM seq_1_to_3 ORDER BY seq")
                      .QueryEach<Outer>([&](Outer&& r) {
                        seen.push_back(r.Name + "/" + r.Place.City);
                        return platform::Error();
                      });
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"n1/c1", "n2/c2", "n3/c3"}));

  // The server fails on the third row, the first two already handed over.
  const std::string failsOnThird =
      "SELECT IF(seq = 3, (SELECT 1 UNION ALL SELECT 2), seq) AS admin_id FROM seq_1_to_4 ORDER BY seq";
  struct Case {
    const char* name;
    int64_t refusedId;  // the receiver's error on this row; 0 for none
    std::vector<int64_t> handed;
  };
  // In the first case rows 1 and 2 are accepted before the server fails on row 3. In the second
  // the receiver refuses row 1 and gets no more rows, yet the server's later error is the one
  // returned, not "refused".
  for (const Case& c : {Case{"the query's own failure", 0, {1, 2}},
                        Case{"the receiver's error first, the query's failure after it", 1, {1}}}) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> ids;
    auto [count, failure] = o.Raw(failsOnThird).QueryEach<Sellers>([&](Sellers&& s) {
      ids.push_back(s.AdminId);
      return s.AdminId == c.refusedId ? platform::Error("refused") : platform::Error();
    });
    EXPECT_NE(failure.text().find("Subquery returns more than 1 row"), std::string::npos) << failure.text();
    EXPECT_EQ(ids, c.handed);
    // A refused row counts as handed over: refusing row 1 gives a count of 1, not 0.
    EXPECT_EQ(count, static_cast<int64_t>(c.handed.size()));
  }
  std::vector<int64_t> ids;
  auto [count, refused] =
      o.Raw("SELECT seq AS admin_id FROM seq_1_to_4 ORDER BY seq").QueryEach<Sellers>([&](Sellers&& s) {
        ids.push_back(s.AdminId);
        return s.AdminId == 2 ? platform::Error("refused") : platform::Error();
      });
  // This query has no failure of its own, so the receiver's error comes through. The refused row 2
  // was seen; rows 3 and 4 were not handed over.
  EXPECT_EQ(refused.text(), "refused");
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2}));
}

TEST_F(RawTest, ArgumentsAreFlattened) {
  auto o = orm::NewOrm();
  // A time point is bound as local date and time text. args() shows the flattened list without
  // running the statement.
  const auto raw = o.Raw("SELECT ?", platform::FromLocal(2021, 3, 9, 8, 30, 0));
  ASSERT_EQ(raw.args().size(), 1u);
  EXPECT_EQ(std::get<std::string>(raw.args()[0]), "2021-03-09 08:30:00");

  int64_t sum = 0;
  std::string text;
  // The list fills the first three placeholders and 4u the fourth: 1 + 2 + 3 + 4 = 10. The string
  // goes to the fifth.
  ASSERT_FALSE(o.Raw("SELECT ? + ? + ? + ?, ?", std::vector<int>{1, 2, 3}, 4u, std::string("t")).QueryRow(sum, text));
  EXPECT_EQ(sum, 10);
  EXPECT_EQ(text, "t");

  // Lists flatten at any depth shown here, in order: 1, then nothing for the empty list, then 2
  // and 3. The empty optional adds nothing either, so 4 stands at index 3 and 0.5 at index 4.
  const auto nested = o.Raw("SELECT ?", std::vector<std::vector<int64_t>>{{1}, {}, {2, 3}},
                            std::vector<std::optional<int>>{std::nullopt, 4}, 0.5f);
  ASSERT_EQ(nested.args().size(), 5u);
  EXPECT_EQ(std::get<int64_t>(nested.args()[3]), 4);
  EXPECT_EQ(std::get<double>(nested.args()[4]), 0.5);
  // A float widened bit by bit would be about 0.1000000015. Equality with 0.1 needs the conversion
  // to go by the float's short decimal form.
  EXPECT_EQ(std::get<double>(o.Raw("", 0.1f).args()[0]), 0.1);

  Longzhonginfo keyed;
  keyed.LongzhonginfoId = 9;
  // A record used as an argument is reduced to its primary key, here 9.
  EXPECT_EQ(std::get<int64_t>(o.Raw("", keyed).args()[0]), 9);
}

TEST_F(RawTest, ExecReportsAffectedRowsAndMistakesComeBackAsErrors) {
  auto o = orm::NewOrm();
  ASSERT_FALSE(o.Using("edb"));
  auto [res, err] =
      o.Raw("INSERT INTO longzhonginfo (longzhonginfo_id, trade_code) VALUES (?, ?), (?, ?)", 91, "a", 92, "b").Exec();
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(res.rows_affected, 2);
  // An UPDATE that matches no row succeeds with a count of 0.
  auto [upd, err2] = o.Raw("UPDATE longzhonginfo SET unit=? WHERE longzhonginfo_id IN (?)", "t", 4040404).Exec();
  ASSERT_FALSE(err2);
  EXPECT_EQ(upd.rows_affected, 0);

  int64_t a = 0;
  EXPECT_TRUE(o.Raw("SELECT ? + ?", 1).QueryRow(a));  // argument count differs from the placeholders
  std::vector<int64_t> list;
  // An error from the server comes back in the result pair with a count of 0.
  auto [n, err3] = o.Raw("SELECT nope FROM nowhere").QueryRows(list);
  EXPECT_TRUE(err3);
  EXPECT_EQ(n, 0);
}

// The number of scalar targets must match the columns of a row that came; without a row it does not
// matter, and a statement without any result reads as no row.
TEST_F(RawTest, ScalarTargetsAndColumnCounts) {
  auto o = orm::NewOrm();
  struct Case {
    const char* name;
    const char* sql;
    bool two_targets;
    const char* row_err;   // QueryRow's error
    const char* rows_err;  // QueryRows' error, "" for none with 0 rows or the rows read
  } cases[] = {
      {"fewer columns", "SELECT 1", true, "expected 1 destination arguments in Scan, not 2",
       "expected 1 destination arguments in Scan, not 2"},
      {"more columns", "SELECT 1, 2, 3", true, "expected 3 destination arguments in Scan, not 2",
       "expected 3 destination arguments in Scan, not 2"},
      {"no row", "SELECT 1 FROM DUAL WHERE 0", true, "<QuerySeter> no row found", ""},
      {"no result at all", "DO 1", false, "<QuerySeter> no row found", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All targets start at 7, a value that none of the queries return, so any write to them would
    // show.
    int64_t a = 7, b = 7;
    std::vector<int64_t> as = {7}, bs = {7};
    if (c.two_targets) {
      EXPECT_EQ(o.Raw(c.sql).QueryRow(a, b).text(), c.row_err);
      // A wrong count is an error for both calls and names the columns before the targets: SELECT
      // 1, 2, 3 into two targets expects 3, not 2. Without a row only QueryRow reports an error.
      EXPECT_EQ(o.Raw(c.sql).QueryRows(as, bs).err.text(), c.rows_err);
    } else {
      // DO evaluates an expression and sends no result set, which must read like an empty one.
      EXPECT_EQ(o.Raw(c.sql).QueryRow(a).text(), c.row_err);
      EXPECT_EQ(o.Raw(c.sql).QueryRows(as).err.text(), c.rows_err);
    }
    EXPECT_EQ(a, 7);  // untouched by a failure or by no row
    EXPECT_EQ(as, std::vector<int64_t>{7});
  }
}

}  // namespace
