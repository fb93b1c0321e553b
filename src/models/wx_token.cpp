#include "models/wx_token.h"

#include <string_view>

#include "tovrel_tools/orm/raw_set.h"

namespace models {

using tovrel_tools::orm::NewOrm;

platform::Result<WxToken> GetWxToken() {
  constexpr std::string_view sql = "SELECT * FROM wx_token LIMIT 1";
  auto o = NewOrm();
  platform::Result<WxToken> result;
  result.err = o.Raw(std::string(sql)).QueryRow(result.value);
  return result;
}

platform::Error AddWxToken(const std::string& accessToken, std::int64_t expiresIn) {
  constexpr std::string_view sql = "insert into wx_token (access_token,expires_in) values (?,?)";
  auto o = NewOrm();
  return o.Raw(std::string(sql), accessToken, expiresIn).Exec().err;
}

platform::Error UpdateWxToken(const std::string& accessToken, std::int64_t expiresIn) {
  constexpr std::string_view sql = "update wx_token set access_token = ?,expires_in = ? ";
  auto o = NewOrm();
  return o.Raw(std::string(sql), accessToken, expiresIn).Exec().err;
}

}  // namespace models
