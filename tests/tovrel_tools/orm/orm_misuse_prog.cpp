// Runs one misuse or declaration-error case of the mapper, named by argv[1], so a test can check what
// it prints and its exit status. argv[2], when given, is a connection string for the alias default.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "tovrel_tools/orm/orm.h"

namespace misuse {
namespace orm = tovrel_tools::orm;

struct Plain {
  int64_t Id = 0;
  std::string Name;
};
ORM_MODEL(Plain, ORM_FIELD(Id, ""), ORM_FIELD(Name, ""));

struct DupColumn {
  int64_t Id = 0;
  int64_t UserId = 0;
  int64_t User_id = 0;
};
ORM_MODEL(DupColumn, ORM_FIELD(Id, ""), ORM_FIELD(UserId, ""), ORM_FIELD(User_id, ""));

// A column name too long for a short-string buffer, so the message reads memory of its own.
struct DupLongColumn {
  int64_t Id = 0;
  int64_t CustomerContractNumber = 0;
  int64_t ContractNumber = 0;
};
ORM_MODEL(DupLongColumn, ORM_FIELD(Id, ""), ORM_FIELD(CustomerContractNumber, ""),
          ORM_FIELD(ContractNumber, "column(customer_contract_number)"));

struct TwoPk {
  int64_t A = 0;
  int64_t B = 0;
};
ORM_MODEL(TwoPk, ORM_FIELD(A, "pk"), ORM_FIELD(B, "pk"));

struct TextId {
  std::string Id;
};
ORM_MODEL(TextId, ORM_FIELD(Id, ""));

struct BadSize {
  int64_t Id = 0;
  std::string Name;
};
ORM_MODEL(BadSize, ORM_FIELD(Id, ""), ORM_FIELD(Name, "size(abc)"));

struct AutoFloat {
  double Id = 0;
};
ORM_MODEL(AutoFloat, ORM_FIELD(Id, "auto"));

struct AutoSmall {
  int16_t Id = 0;
};
ORM_MODEL(AutoSmall, ORM_FIELD(Id, "auto"));

struct BadDefault {
  int64_t Id = 0;
  int32_t Count = 0;
};
ORM_MODEL(BadDefault, ORM_FIELD(Id, ""), ORM_FIELD(Count, "default(x1)"));

struct WithMap {
  int64_t Id = 0;
  std::map<int, int> Extra;
};
ORM_MODEL(WithMap, ORM_FIELD(Id, ""), ORM_FIELD(Extra, ""));

namespace other {
struct Plain {
  int64_t Id = 0;
};
ORM_MODEL(Plain, ORM_FIELD(Id, ""));
}  // namespace other

struct NotRegistered {
  int64_t Id = 0;
};
ORM_MODEL(NotRegistered, ORM_FIELD(Id, ""));

}  // namespace misuse

int main(int argc, char** argv) {
  namespace orm = tovrel_tools::orm;
  using namespace misuse;
  const std::string which = argc > 1 ? argv[1] : "";
  const std::string dsn = argc > 2 ? argv[2] : "";
  if (!dsn.empty() && orm::RegisterDataBase("default", "mysql", dsn)) return 3;

  if (which == "repeat_model") orm::RegisterModel<Plain, Plain>();
  if (which == "repeat_table") orm::RegisterModel<Plain, other::Plain>();
  if (which == "dup_column") orm::RegisterModel<DupColumn>();
  if (which == "dup_long_column") orm::RegisterModel<DupLongColumn>();
  if (which == "two_pk") orm::RegisterModel<TwoPk>();
  if (which == "text_id") orm::RegisterModel<TextId>();
  if (which == "bad_size") orm::RegisterModel<BadSize>();
  if (which == "auto_float") orm::RegisterModel<AutoFloat>();
  if (which == "auto_small") orm::RegisterModel<AutoSmall>();
  if (which == "bad_default") orm::RegisterModel<BadDefault>();
  if (which == "unsupported_type") orm::RegisterModel<WithMap>();
  if (which == "no_default_alias") (void)orm::NewOrm();
  if (which == "unknown_alias_limit") orm::SetMaxIdleConns("nope", 5);
  if (which == "unknown_alias_open") orm::SetMaxOpenConns("nope", 5);
  if (which == "register_after_bootstrap") {
    (void)orm::NewOrm();
    orm::RegisterModel<Plain>();
  }
  if (which == "insert_unregistered") {
    orm::RegisterModel<Plain>();
    auto o = orm::NewOrm();
    NotRegistered r;
    (void)o.Insert(r);
  }
  if (which == "record_and_scalar") {
    auto o = orm::NewOrm();
    Plain p;
    int64_t n = 0;
    (void)o.Raw("SELECT 1 AS id").QueryRow(p, n);
  }
  if (which == "unregistered_arg") {
    auto o = orm::NewOrm();
    NotRegistered r;
    (void)o.Raw("SELECT ?", r);
  }
  std::printf("no exit\n");
  return 0;
}
