/*
 * Reads customer products in two ways: one by customer and product, and a seller's contracts by
 * their end date. Both pass values as bound parameters in placeholder order and return an empty
 * value beside an error.
 */
#include "models/company_product.h"

#include <string_view>

#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

using tovrel_tools::orm::NewOrm;

constexpr Statement kGetCompanyProduct{"GetCompanyProduct", "default",
                                       "SELECT * FROM company_product WHERE company_id= ? AND product_id = ? "};
platform::Result<CompanyProduct> GetCompanyProduct(std::int64_t companyId, std::int64_t productId) {
  auto o = NewOrm();
  CompanyProduct row;
  if (auto err = o.Raw(std::string(kGetCompanyProduct.sql), companyId, productId).QueryRow(row)) return {{}, err};
  return {std::move(row), {}};
}

// The date is matched by equality, so a contract ending on 11 March is absent when asked for 10
// March; covering several days takes one call per day. The name is taken from company, not from
// the copy in company_product.
constexpr Statement kGetRemindCompany{
    "GetRemindCompany", "default",
    " SELECT b.end_date,a.company_name,b.status,b.seller_id,b.seller_name FROM company a INNER JOIN "
    "company_product AS b ON a.company_id=b.company_id WHERE b.seller_id=? AND b.end_date = ? AND b.status "
    "IN('正式','试用') ORDER BY b.status DESC "};
platform::Result<std::vector<CompanyProduct>> GetRemindCompany(std::int64_t sellerId, const std::string& endDate) {
  auto o = NewOrm();
  std::vector<CompanyProduct> rows;
  if (auto err = o.Raw(std::string(kGetRemindCompany.sql), sellerId, endDate).QueryRows(rows).err) return {{}, err};
  return {std::move(rows), {}};
}

std::span<const Statement> CompanyProductStatements() {
  static constexpr Statement kAll[] = {kGetCompanyProduct, kGetRemindCompany};
  return kAll;
}

}  // namespace models
