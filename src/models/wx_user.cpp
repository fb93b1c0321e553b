/*
 * Looks up one user by id or by mobile number; both lookups bind the value as a parameter, read a
 * single row and pass a query error on with an empty optional.
 */
#include "models/wx_user.h"

#include <string_view>

#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

using tovrel_tools::orm::NewOrm;

constexpr Statement kGetWxUserByUserId{"GetWxUserByUserId", "default", "SELECT * FROM wx_user WHERE user_id=? "};
platform::Result<std::optional<WxUser>> GetWxUserByUserId(std::int64_t userId) {
  auto o = NewOrm();
  std::optional<WxUser> row;
  if (auto err = o.Raw(std::string(kGetWxUserByUserId.sql), userId).QueryRow(row)) return {{}, err};
  return {std::move(row), {}};
}

constexpr Statement kGetWxUserByMobile{"GetWxUserByMobile", "default", "SELECT * FROM wx_user WHERE mobile=? "};
platform::Result<std::optional<WxUser>> GetWxUserByMobile(const std::string& mobile) {
  auto o = NewOrm();
  std::optional<WxUser> row;
  if (auto err = o.Raw(std::string(kGetWxUserByMobile.sql), mobile).QueryRow(row)) return {{}, err};
  return {std::move(row), {}};
}

// Static storage keeps the span usable after the return; a new lookup's statement has to be listed
// here as well.
std::span<const Statement> WxUserStatements() {
  static constexpr Statement kAll[] = {kGetWxUserByUserId, kGetWxUserByMobile};
  return kAll;
}

}  // namespace models
