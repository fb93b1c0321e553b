#include "models/db/db.h"

#include <chrono>

#include "models/company.h"
#include "models/company_operation_record.h"
#include "models/company_product.h"
#include "models/company_report_permission.h"
#include "models/data_source_longzhong.h"
#include "models/edbdata_classify.h"
#include "models/edbinfo_send_msg_record.h"
#include "models/longzhongdata.h"
#include "models/longzhonginfo.h"
#include "models/longzhongprice.h"
#include "tovrel_tools/orm/orm.h"

namespace models::db {
namespace {

constexpr int kMaxIdleConns = 50;
constexpr int kMaxOpenConns = 100;
constexpr std::chrono::seconds kConnMaxLifetime{600};

void registerAlias(std::string_view name, std::string_view data_source) {
  namespace orm = tovrel_tools::orm;
  // A failed registration is on the debug log already; the limit call below then ends the process.
  (void)orm::RegisterDataBase(name, "mysql", data_source);
  orm::SetMaxIdleConns(name, kMaxIdleConns);
  orm::SetMaxOpenConns(name, kMaxOpenConns);
  if (auto [pool, err] = orm::GetDB(name); !err) pool->SetConnMaxLifetime(kConnMaxLifetime);
}

}  // namespace

void RegisterModels() {
  // One line per insertable record type, in this order; a record's header goes in the include list
  // of this file.
  tovrel_tools::orm::RegisterModel<EdbinfoSendMsgRecord, Company, CompanyReportPermission, CompanyReportPermissionLog,
                                   DataSourceLongzhong, Longzhonginfo, Longzhongdata, EdbdataClassify,
                                   Longzhongpriceinfo, Longzhongpricedata, CompanyOperationRecord, CompanyProduct>();
}

void InitWith(std::string_view mysql_url, std::string_view mysql_url_rddp, std::string_view mysql_url_edb) {
  registerAlias("default", mysql_url);
  registerAlias("rddp", mysql_url_rddp);
  registerAlias("edb", mysql_url_edb);
  RegisterModels();
}

}  // namespace models::db
