#include "models/wx_user.h"

#include <string_view>

#include "tovrel_tools/orm/raw_set.h"

namespace models {

using tovrel_tools::orm::NewOrm;

platform::Result<std::optional<WxUser>> GetWxUserByUserId(std::int64_t userId) {
  constexpr std::string_view sql = "SELECT * FROM wx_user WHERE user_id=? ";
  auto o = NewOrm();
  platform::Result<std::optional<WxUser>> result;
  result.err = o.Raw(std::string(sql), userId).QueryRow(result.value);
  return result;
}

platform::Result<std::optional<WxUser>> GetWxUserByMobile(const std::string& mobile) {
  constexpr std::string_view sql = "SELECT * FROM wx_user WHERE mobile=? ";
  auto o = NewOrm();
  platform::Result<std::optional<WxUser>> result;
  result.err = o.Raw(std::string(sql), mobile).QueryRow(result.value);
  return result;
}

}  // namespace models
