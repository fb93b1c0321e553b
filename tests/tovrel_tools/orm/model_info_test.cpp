#include "tovrel_tools/orm/model_info.h"

#include <gtest/gtest.h>

#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/test_program.h"
#include "tovrel_tools/orm/orm.h"

namespace reg {
namespace orm = tovrel_tools::orm;

struct EdbinfoSendMsgRecord {
  int64_t Id = 0;
  int64_t EdbInfoId = 0;
  std::string SecName;
  int64_t Unitid = 0;
  orm::Time CreateTime{};
  std::string Skipped;
};
ORM_MODEL(EdbinfoSendMsgRecord, ORM_FIELD(Id, "COLUMN(id);PK"), ORM_FIELD(EdbInfoId, ""),
          ORM_FIELD(SecName, "column(SEC_NAME);"), ORM_FIELD(Unitid, ""), ORM_FIELD(CreateTime, "auto_now_add"),
          ORM_FIELD(Skipped, "-"));

struct XxYY {
  int Id = 0;  // the default integer without "pk": an auto-increment key
  std::string Body;
};
ORM_MODEL(XxYY, ORM_FIELD(Id, ""), ORM_FIELD(Body, "type(text);size(20)"));

struct Base {
  std::string Remark;
  int32_t Sort = 0;
};
ORM_MODEL(Base, ORM_FIELD(Remark, ""), ORM_FIELD(Sort, "default(3)"));

struct Derived {
  uint64_t DerivedId = 0;
  Base Common;
  double Price = 0;
  float Ratio = 0;
  bool Enabled = false;
  orm::NullString Note;
  std::optional<int64_t> Maybe;
};
ORM_MODEL(Derived, ORM_FIELD(DerivedId, "pk"), ORM_EMBED(Common), ORM_FIELD(Price, "digits(12);decimals(2)"),
          ORM_FIELD(Ratio, ""), ORM_FIELD(Enabled, ""), ORM_FIELD(Note, ""), ORM_FIELD(Maybe, ""));

}  // namespace reg

namespace {
namespace orm = tovrel_tools::orm;
using orm::modelInfo;

class ModelRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool done = false;
    if (!done) orm::RegisterModel<reg::EdbinfoSendMsgRecord, reg::XxYY, reg::Derived>();
    done = true;
  }
};

TEST_F(ModelRegistry, TableNamesAreSnakeCaseOfTheTypeName) {
  ASSERT_NE(orm::modelByTable("edbinfo_send_msg_record"), nullptr);
  ASSERT_NE(orm::modelByTable("xx_y_y"), nullptr);
  EXPECT_EQ(orm::ModelOf<reg::EdbinfoSendMsgRecord>()->fullName, "reg.EdbinfoSendMsgRecord");
  EXPECT_EQ(orm::ModelOf<reg::XxYY>()->table, "xx_y_y");
}

TEST_F(ModelRegistry, ColumnsFollowAnnotationsOrSnakeCaseInDeclarationOrder) {
  const modelInfo* mi = orm::ModelOf<reg::EdbinfoSendMsgRecord>();
  ASSERT_NE(mi, nullptr);
  EXPECT_EQ(mi->insertAll,
            "INSERT INTO `edbinfo_send_msg_record` (`id`, `edb_info_id`, `SEC_NAME`, `unitid`, "
            "`create_time`) VALUES (?, ?, ?, ?, ?)");
  EXPECT_EQ(mi->fields.pk->column, "id");
  EXPECT_TRUE(mi->fields.pk->pk);
  EXPECT_FALSE(mi->fields.pk->auto_);
  EXPECT_EQ(mi->fields.GetByColumn("SEC_NAME")->name, "SecName");
  EXPECT_EQ(mi->fields.GetByColumn("sec_name"), nullptr);
  EXPECT_EQ(mi->fields.GetByAny("secname")->column, "SEC_NAME");
  EXPECT_TRUE(mi->fields.GetByName("CreateTime")->autoNowAdd);
  EXPECT_EQ(mi->fields.GetByName("Skipped"), nullptr);
  EXPECT_EQ(mi->fields.GetByName("EdbInfoId")->fullName, "reg.EdbinfoSendMsgRecord.EdbInfoId");
}

TEST_F(ModelRegistry, DefaultIntegerIdWithoutPkBecomesAutoKey) {
  const modelInfo* mi = orm::ModelOf<reg::XxYY>();
  ASSERT_NE(mi->fields.pk, nullptr);
  EXPECT_EQ(mi->fields.pk->name, "Id");
  EXPECT_TRUE(mi->fields.pk->auto_);
  EXPECT_EQ(mi->fields.pk->fieldType, orm::TypeIntegerField);
  const orm::fieldInfo* body = mi->fields.GetByName("Body");
  EXPECT_EQ(body->fieldType, orm::TypeTextField);
}

TEST_F(ModelRegistry, KindsAndEmbeddedFields) {
  const modelInfo* mi = orm::ModelOf<reg::Derived>();
  ASSERT_NE(mi, nullptr);
  EXPECT_EQ(mi->insertAll,
            "INSERT INTO `derived` (`derived_id`, `remark`, `sort`, `price`, `ratio`, `enabled`, "
            "`note`, `maybe`) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  struct Case {
    const char* field;
    int kind;
  } cases[] = {{"DerivedId", orm::TypePositiveBigIntegerField},
               {"Remark", orm::TypeVarCharField},
               {"Sort", orm::TypeIntegerField},
               {"Price", orm::TypeDecimalField},
               {"Ratio", orm::TypeFloatField},
               {"Enabled", orm::TypeBooleanField},
               {"Note", orm::TypeVarCharField},
               {"Maybe", orm::TypeBigIntegerField}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const orm::fieldInfo* fi = mi->fields.GetByName(c.field);
    ASSERT_NE(fi, nullptr);
    EXPECT_EQ(fi->fieldType, c.kind);
  }
  EXPECT_EQ(mi->fields.GetByName("Sort")->fullName, "reg.Derived.Common.Sort");
  EXPECT_EQ(*mi->fields.GetByName("Sort")->initial, "3");
  EXPECT_EQ(mi->fields.GetByName("Price")->digits, 12);
  EXPECT_EQ(mi->fields.GetByName("Remark")->size, 255);
  EXPECT_TRUE(mi->fields.GetByName("Remark")->toText);
}

TEST(ModelRegistryTypeNames, FullAndShortNames) {
  auto n = orm::SplitTypeName("a::b::Rec");
  EXPECT_EQ(n.pkg, "a::b");
  EXPECT_EQ(n.fullName, "a::b.Rec");
  EXPECT_EQ(n.shortName, "b.Rec");
}

// Declaration errors and misuse end the process; each case runs in a program of its own.
TEST(ModelRegistryErrors, PrintTheirLineAndExitWithStatus2) {
  struct Case {
    const char* name;
    bool needs_db;
    const char* out;  // expected standard output, or "" when checked on standard error
    const char* err;
  } cases[] = {
      {"repeat_model", false, "<orm.RegisterModel> model `misuse.Plain` repeat register, must be unique\n", ""},
      {"repeat_table", false, "<orm.RegisterModel> table name `plain` repeat register, must be unique\n", ""},
      {"dup_column", false, "field: misuse.DupColumn.User_id, duplicate column name: user_id\n", ""},
      {"dup_long_column", false,
       "field: misuse.DupLongColumn.ContractNumber, duplicate column name: customer_contract_number\n", ""},
      {"two_pk", false, "field: misuse.TwoPk.B, one model must have one pk field only\n", ""},
      {"text_id", false,
       "<orm.RegisterModel> `misuse.TextId` needs a primary key field, default is to use 'id' if not set\n", ""},
      {"bad_size", false, "field: misuse.BadSize.Name, wrong size value `abc`\n", ""},
      {"auto_float", false, "field: misuse.AutoFloat.Id, non-integer type cannot set auto\n", ""},
      {"auto_small", false,
       "field: misuse.AutoSmall.Id, auto primary key only support int, int32, int64, uint, uint32, uint64 but found "
       "`int16`\n",
       ""},
      {"bad_default", false,
       "field: misuse.BadDefault.Count, wrong tag format: `default:\"x1\"`, parsing \"x1\": invalid syntax\n", ""},
      {"unsupported_type", false,
       "field: misuse.WithMap.Extra, unsupport field type std::map<int, int>, may be miss setting tag\n", ""},
      {"no_default_alias", false, "must have one register DataBase alias named `default`\n", ""},
      {"unknown_alias_limit", false, "", "unknown DataBase alias name nope\n"},
      {"unknown_alias_open", false, "", "unknown DataBase alias name nope\n"},
      {"register_after_bootstrap", true, "", "RegisterModel must be run before BootStrap\n"},
      {"insert_unregistered", true, "",
       "<Ormer> table: `misuse.NotRegistered` not found, make sure it was registered with `RegisterModel()`\n"},
      {"record_and_scalar", true, "", "<RawSeter.QueryRow> now support one struct only. see #384\n"},
      {"unregistered_arg", true, "", "need a valid args value, unknown table or value `misuse.NotRegistered`\n"},
  };
  std::unique_ptr<testsupport::ScratchDatabase> db;
  if (testsupport::TestMariaDb().error.empty()) db = std::make_unique<testsupport::ScratchDatabase>("orm");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_db && !db) continue;
    std::vector<std::string> argv = {testsupport::TestProgram("orm_misuse_prog"), c.name};
    if (c.needs_db) argv.push_back(db->ConnectionString());
    const auto r = testsupport::RunProcess(argv);
    EXPECT_EQ(r.exit_status, 2);
    if (*c.out) {
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.out.find("no exit"), std::string::npos);
    }
  }
}

}  // namespace
