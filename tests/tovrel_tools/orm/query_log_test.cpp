#include "tovrel_tools/orm/query_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/orm_env.h"
#include "tovrel_tools/orm/orm.h"

namespace {
namespace orm = tovrel_tools::orm;
using namespace std::chrono_literals;

TEST(QueryLogMessage, Form) {
  const std::vector<orm::Value> two = {orm::Value(int64_t{3}), orm::Value(std::string("a b"))};
  struct Case {
    const char* name;
    std::chrono::nanoseconds took;
    platform::Error err;
    std::vector<orm::Value> args;
    const char* op;
    const char* want;
  } cases[] = {
      {"ok with args",
       3270us,
       {},
       two,
       "db.Exec",
       " -[Queries/edb] - [  OK /     db.Exec /     3.2ms] - [UPDATE t SET a=? WHERE b=?] - `3`, `a b`"},
      {"no args",
       40us,
       {},
       {},
       "db.Query",
       " -[Queries/edb] - [  OK /    db.Query /     0.0ms] - [UPDATE t SET a=? WHERE b=?]"},
      {"fail", 123456789ns, platform::Error("Error 1062 (23000): Duplicate entry"), two, "db.Exec",
       " -[Queries/edb] - [FAIL /     db.Exec /   123.4ms] - [UPDATE t SET a=? WHERE b=?] - `3`, `a b` - Error 1062 "
       "(23000): Duplicate entry"},
      {"odd values",
       0ns,
       {},
       {orm::Value(), orm::Value(1e6), orm::Value(true)},
       "db.Exec",
       " -[Queries/edb] - [  OK /     db.Exec /     0.0ms] - [UPDATE t SET a=? WHERE b=?] - `<nil>`, `1e+06`, `true`"},
      {"wide fields",
       12345678987654ns,
       {},
       {orm::Value(int64_t{-9}), orm::Value(uint64_t{18446744073709551615ULL})},
       "db.LongerLabel",
       " -[Queries/edb] - [  OK / db.LongerLabel / 12345678.9ms] - [UPDATE t SET a=? WHERE b=?] - "
       "`-9`, `18446744073709551615`"},
      {"tenths cut, not rounded",
       99999ns,
       {},
       {},
       "db.Exec",
       " -[Queries/edb] - [  OK /     db.Exec /     0.0ms] - [UPDATE t SET a=? WHERE b=?]"},
      {"a second",
       1000099999ns,
       {},
       {},
       "st.Close",
       " -[Queries/edb] - [  OK /    st.Close /  1000.0ms] - [UPDATE t SET a=? WHERE b=?]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orm::queryLogMessage("edb", c.op, "UPDATE t SET a=? WHERE b=?", c.took, c.err, c.args), c.want);
  }
}

class QueryLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = testsupport::OrmEnv::Get();
    if (!env_) FAIL() << "no test database server: start one with scripts/local-db.sh";
  }
  testsupport::OrmEnv* env_ = nullptr;
};

TEST_F(QueryLogTest, EveryStatementLeavesOneLine) {
  const size_t mark = env_->BinLogText().size();
  auto o = orm::NewOrm();
  std::optional<std::string> none;
  EXPECT_EQ(o.Raw("SELECT company_name FROM company WHERE company_id=?", -1).QueryRow(none).text(),
            "<QuerySeter> no row found");
  std::string date;
  ASSERT_FALSE(o.Raw("SELECT DATE_FORMAT(?, '%Y-%m-%d')", "2021-03-09 08:30:00").QueryRow(date));
  EXPECT_EQ(date, "2021-03-09");
  auto [res, err] = o.Raw("DELETE FROM nowhere_at_all").Exec();
  ASSERT_TRUE(err);
  const std::string log = env_->BinLogSince(mark);
  const std::regex line(
      R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} \[I\]   -\[Queries/default\] - \[(  OK|FAIL) / +db\.(Query|Exec) / +\d+\.\dms\] - \[.*)");
  std::istringstream in(log);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u) << log;
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_NE(lines[0].find("[  OK /    db.Query / "), std::string::npos);  // no row is no failure
  EXPECT_NE(lines[0].find("] - [SELECT company_name FROM company WHERE company_id=?] - `-1`"), std::string::npos);
  EXPECT_NE(lines[1].find("[SELECT DATE_FORMAT(?, '%Y-%m-%d')] - `2021-03-09 08:30:00`"), std::string::npos);
  EXPECT_NE(lines[2].find("[FAIL /     db.Exec / "), std::string::npos);
  EXPECT_NE(lines[2].find("[DELETE FROM nowhere_at_all] - " + err.text()), std::string::npos);
}

// The server fails the statement after its first row was sent: the caller and the FAIL line both
// carry the server's own error, not an empty one.
TEST_F(QueryLogTest, AnErrorWhileRowsArriveReachesTheCallerAndTheFailLine) {
  const size_t mark = env_->BinLogText().size();
  auto o = orm::NewOrm();
  constexpr std::string_view kWant = "Error 1242 (21000): Subquery returns more than 1 row";
  const std::string sql = "SELECT seq, (SELECT 1 UNION ALL SELECT 2 FROM DUAL WHERE seq > 1) FROM seq_1_to_3";
  std::vector<int64_t> a, b;
  auto [n, err] = o.Raw(sql).QueryRows(a, b);
  EXPECT_EQ(err.text(), kWant);
  EXPECT_EQ(n, 0);
  const std::string log = env_->BinLogSince(mark);
  EXPECT_NE(log.find("[FAIL /    db.Query / "), std::string::npos) << log;
  EXPECT_NE(log.find("[" + sql + "] - " + std::string(kWant) + "\n"), std::string::npos) << log;
}

TEST_F(QueryLogTest, TheHookSeesEachEntry) {
  std::vector<orm::LogEntry> seen;
  orm::SetLogFunc([&](const orm::LogEntry& e) { seen.push_back(e); });
  int64_t n = 0;
  auto o = orm::NewOrm();
  ASSERT_FALSE(o.Raw("SELECT ? + 1", 1).QueryRow(n));
  orm::SetLogFunc(nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<std::string>(seen[0].at("flag")), "  OK");
  EXPECT_EQ(std::get<std::string>(seen[0].at("sql")), "SELECT ? + 1-`1`");
}

}  // namespace
