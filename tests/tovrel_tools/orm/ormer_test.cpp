#include "tovrel_tools/orm/ormer.h"

#include <gtest/gtest.h>

#include "support/orm_env.h"
#include "tovrel_tools/orm/insert_sql.h"
#include "tovrel_tools/orm/orm.h"

namespace ormtest {
namespace orm = tovrel_tools::orm;

struct CompanyOperationRecord {
  int64_t Id = 0;
  int64_t CompanyId = 0;
  std::string CompanyName;
  int64_t SysUserId = 0;
  std::string SysRealName;
  std::string Remark;
  std::string Operation;
  orm::Time CreateTime{};
  int64_t ProductId = 0;
  std::string ProductName;
  int64_t ApproveUserId = 0;
  std::string ApproveRealName;
  std::string ApproveContent;
  std::string ApproveRemark;
  std::string Status;
};
ORM_MODEL(CompanyOperationRecord, ORM_FIELD(Id, "column(id);pk"), ORM_FIELD(CompanyId, ""), ORM_FIELD(CompanyName, ""),
          ORM_FIELD(SysUserId, ""), ORM_FIELD(SysRealName, ""), ORM_FIELD(Remark, ""), ORM_FIELD(Operation, ""),
          ORM_FIELD(CreateTime, ""), ORM_FIELD(ProductId, ""), ORM_FIELD(ProductName, ""), ORM_FIELD(ApproveUserId, ""),
          ORM_FIELD(ApproveRealName, ""), ORM_FIELD(ApproveContent, ""), ORM_FIELD(ApproveRemark, ""),
          ORM_FIELD(Status, ""));

// A table of the tests' own with a key the mapper assigns.
struct AutoThing {
  int64_t Id = 0;
  std::string Name;
  orm::Time At{};
  orm::NullFloat64 Price;
};
ORM_MODEL(AutoThing, ORM_FIELD(Id, ""), ORM_FIELD(Name, "size(20)"), ORM_FIELD(At, ""), ORM_FIELD(Price, ""));

}  // namespace ormtest

namespace {
namespace orm = tovrel_tools::orm;
using ormtest::AutoThing;
using ormtest::CompanyOperationRecord;

constexpr const char* kAutoThingTable =
    "CREATE TABLE auto_thing (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) UNIQUE, "
    "at DATETIME NULL, price DECIMAL(10,2) NULL)";

class OrmerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = testsupport::OrmEnv::Get([] { orm::RegisterModel<CompanyOperationRecord, AutoThing>(); });
    if (!env_) FAIL() << "no test database server: start one with scripts/local-db.sh";
    static bool tables = false;
    if (!tables) {
      EXPECT_TRUE(env_->default_db().Exec(kAutoThingTable));
      EXPECT_TRUE(env_->edb_db().Exec(kAutoThingTable));
      tables = true;
    }
  }
  testsupport::OrmEnv* env_ = nullptr;
};

TEST_F(OrmerTest, InsertWritesEveryColumnInDeclarationOrderAndKeepsAPkOnlyKey) {
  CompanyOperationRecord r;
  r.CompanyId = 12;
  r.CompanyName = "客户";
  r.Operation = "freeze";
  r.Status = "冻结";
  const size_t mark = env_->BinLogText().size();
  auto o = orm::NewOrm();
  auto [id, err] = o.Insert(r);
  ASSERT_FALSE(err) << err.text();
  EXPECT_GT(id, 0);
  EXPECT_EQ(r.Id, 0);
  const std::string log = env_->BinLogSince(mark);
  EXPECT_NE(
      log.find("] - [INSERT INTO `company_operation_record` (`id`, `company_id`, `company_name`, `sys_user_id`, "
               "`sys_real_name`, `remark`, `operation`, `create_time`, `product_id`, `product_name`, "
               "`approve_user_id`, `approve_real_name`, `approve_content`, `approve_remark`, `status`) VALUES (?, ?, "
               "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)] - `0`, `12`, `客户`, `0`, ``, ``, `freeze`, `<nil>`, `0`, ``, "
               "`0`, ``, ``, ``, `冻结`\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find(" [I]   -[Queries/default] - [  OK /     db.Exec / "), std::string::npos) << log;
  // The unset time went out as NULL.
  int64_t nulls = -1;
  ASSERT_FALSE(
      o.Raw("SELECT COUNT(*) FROM company_operation_record WHERE id=? AND create_time IS NULL", id).QueryRow(nulls));
  EXPECT_EQ(nulls, 1);
}

TEST_F(OrmerTest, AnAutoKeyIsLeftOutWhenZeroAndReceivesTheNewId) {
  auto o = orm::NewOrm();
  AutoThing a;
  a.Name = "zero-key";
  a.At = platform::FromLocal(2021, 3, 9, 8, 30, 0);
  a.Price = {12.5, true};
  const size_t mark = env_->BinLogText().size();
  auto [id, err] = o.Insert(a);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(a.Id, id);
  EXPECT_NE(env_->BinLogSince(mark).find("[INSERT INTO `auto_thing` (`name`, `at`, `price`) VALUES (?, ?, ?)] - "
                                         "`zero-key`, `2021-03-09 08:30:00 "),
            std::string::npos);

  AutoThing seven;
  seven.Id = 700;
  seven.Name = "seven";
  const size_t mark7 = env_->BinLogText().size();
  auto [id7, err7] = o.Insert(seven);
  ASSERT_FALSE(err7) << err7.text();
  EXPECT_NE(
      env_->BinLogSince(mark7).find("[INSERT INTO `auto_thing` (`id`, `name`, `at`, `price`) VALUES (?, ?, ?, ?)] - "
                                    "`700`, `seven`, `<nil>`, `<nil>`\n"),
      std::string::npos);
  EXPECT_EQ(id7, 700);
  EXPECT_EQ(seven.Id, 700);

  std::string at, price;
  ASSERT_FALSE(o.Raw("SELECT at, price FROM auto_thing WHERE id=?", id).QueryRow(at, price));
  EXPECT_EQ(at, "2021-03-09 08:30:00");
  EXPECT_EQ(price, "12.50");
  std::optional<std::string> no_price;
  ASSERT_FALSE(o.Raw("SELECT price FROM auto_thing WHERE id=?", 700).QueryRow(no_price));
  EXPECT_FALSE(no_price.has_value());
}

TEST_F(OrmerTest, AFailingInsertIsLoggedAsFailAndReturnsTheClientError) {
  auto o = orm::NewOrm();
  AutoThing a;
  a.Name = "duplicate";
  ASSERT_FALSE(o.Insert(a).err);
  AutoThing b;
  b.Name = "duplicate";
  const size_t mark = env_->BinLogText().size();
  auto [id, err] = o.Insert(b);
  ASSERT_TRUE(err);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(b.Id, 0);
  const std::string log = env_->BinLogSince(mark);
  EXPECT_NE(log.find("-[Queries/default] - [FAIL /     db.Exec / "), std::string::npos) << log;
  EXPECT_NE(log.find("] - `duplicate`, `<nil>`, `<nil>` - " + err.text() + "\n"), std::string::npos) << log;
  EXPECT_NE(err.text().find("Duplicate entry"), std::string::npos);
}

TEST_F(OrmerTest, UsingSwitchesTheDatabaseAndAnUnknownNameKeepsTheBinding) {
  auto o = orm::NewOrm();
  ASSERT_FALSE(o.Using("edb"));
  AutoThing a;
  a.Name = "in-edb";
  ASSERT_FALSE(o.Insert(a).err);
  const platform::Error err = o.Using("nope");
  EXPECT_EQ(err.text(), "<Ormer.Using> unknown db alias name `nope`");
  std::string db;
  ASSERT_FALSE(o.Raw("SELECT DATABASE()").QueryRow(db));
  EXPECT_EQ(db, env_->edb_db().name());
  int64_t n = 0;
  ASSERT_FALSE(o.Raw("SELECT COUNT(*) FROM auto_thing WHERE name='in-edb'").QueryRow(n));
  EXPECT_EQ(n, 1);

  auto other = orm::NewOrm();  // a second handle is independent, on default
  ASSERT_FALSE(other.Raw("SELECT DATABASE()").QueryRow(db));
  EXPECT_EQ(db, env_->default_db().name());
  EXPECT_EQ(other.GetDriver().Name, "default");
  EXPECT_EQ(o.GetDriver().Name, "edb");
}

TEST(InsertText, QuotesTableAndColumns) {
  EXPECT_EQ(orm::insertSQL("`", "t", {"a", "b"}), "INSERT INTO `t` (`a`, `b`) VALUES (?, ?)");
}

}  // namespace
