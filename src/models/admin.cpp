/*
 * Reads staff from the admin table with two fixed statements, and hands those statements out as a
 * list. Both reads return either data or an error, with an empty value beside the error.
 */
#include "models/admin.h"

#include <string_view>

#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

using tovrel_tools::orm::NewOrm;

constexpr Statement kGetAdminByAdminId{"GetAdminByAdminId", "default", "SELECT * FROM admin WHERE admin_id=? "};
platform::Result<Admin> GetAdminByAdminId(std::int64_t adminId) {
  auto o = NewOrm();
  Admin row;
  if (auto err = o.Raw(std::string(kGetAdminByAdminId.sql), adminId).QueryRow(row)) return {{}, err};
  return {std::move(row), {}};
}

// The condition on b.open_id also drops staff without a WeChat user, because a NULL from the LEFT
// JOIN fails the comparison. A mobile number held by two matching users gives two rows.
constexpr Statement kGetSellers{
    "GetSellers", "default",
    "SELECT a.real_name,a.email,b.open_id,a.mobile,b.mobile,a.role_type_code,a.admin_id FROM admin AS a LEFT JOIN "
    "wx_user AS b ON a.mobile=b.mobile WHERE role_type_code IN('ficc_seller','ficc_admin','rai_seller','rai_admin') "
    "AND b.open_id<>'' "};
platform::Result<std::vector<Sellers>> GetSellers() {
  auto o = NewOrm();
  std::vector<Sellers> rows;
  if (auto err = o.Raw(std::string(kGetSellers.sql)).QueryRows(rows).err) return {{}, err};
  return {std::move(rows), {}};
}

std::span<const Statement> AdminStatements() {
  static constexpr Statement kAll[] = {kGetAdminByAdminId, kGetSellers};
  return kAll;
}

}  // namespace models
