/*
 * Writes operation log rows through the ORM's insert, without a statement of its own.
 */
#include "models/company_operation_record.h"

#include "tovrel_tools/orm/ormer.h"

namespace models {

platform::Result<std::int64_t> AddCompanyOperationRecord(CompanyOperationRecord& item) {
  auto o = tovrel_tools::orm::NewOrm();
  return o.Insert(item);
}

}  // namespace models
