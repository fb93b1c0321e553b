#include "models/admin.h"

#include <string_view>

#include "tovrel_tools/orm/raw_set.h"

namespace models {

using tovrel_tools::orm::NewOrm;

platform::Result<Admin> GetAdminByAdminId(std::int64_t adminId) {
  constexpr std::string_view sql = "SELECT * FROM admin WHERE admin_id=? ";
  auto o = NewOrm();
  platform::Result<Admin> result;
  result.err = o.Raw(std::string(sql), adminId).QueryRow(result.value);
  return result;
}

platform::Result<std::vector<Sellers>> GetSellers() {
  constexpr std::string_view sql =
      "SELECT a.real_name,a.email,b.open_id,a.mobile,b.mobile,a.role_type_code,a.admin_id FROM admin AS a LEFT JOIN "
      "wx_user AS b ON a.mobile=b.mobile WHERE role_type_code IN('ficc_seller','ficc_admin','rai_seller','rai_admin') "
      "AND b.open_id<>'' ";
  auto o = NewOrm();
  platform::Result<std::vector<Sellers>> result;
  result.err = o.Raw(std::string(sql)).QueryRows(result.value).err;
  return result;
}

}  // namespace models
