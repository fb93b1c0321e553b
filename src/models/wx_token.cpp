/*
 * Reads and rewrites the stored token with one statement per call. A caller reads first: the
 * no-row error calls for the insert, a row for the update, because the update on an empty table
 * stores nothing and still succeeds.
 */
#include "models/wx_token.h"

#include <string_view>

#include "models/statement.h"
#include "tovrel_tools/orm/raw_set.h"

namespace models {

using tovrel_tools::orm::NewOrm;

constexpr Statement kGetWxToken{"GetWxToken", "default", "SELECT * FROM wx_token LIMIT 1"};
platform::Result<WxToken> GetWxToken() {
  auto o = NewOrm();
  WxToken row;
  if (auto err = o.Raw(std::string(kGetWxToken.sql)).QueryRow(row)) return {{}, err};
  return {std::move(row), {}};
}

constexpr Statement kAddWxToken{"AddWxToken", "default", "insert into wx_token (access_token,expires_in) values (?,?)"};
platform::Error AddWxToken(const std::string& accessToken, std::int64_t expiresIn) {
  auto o = NewOrm();
  return o.Raw(std::string(kAddWxToken.sql), accessToken, expiresIn).Exec().err;
}

constexpr Statement kUpdateWxToken{"UpdateWxToken", "default", "update wx_token set access_token = ?,expires_in = ? "};
platform::Error UpdateWxToken(const std::string& accessToken, std::int64_t expiresIn) {
  auto o = NewOrm();
  return o.Raw(std::string(kUpdateWxToken.sql), accessToken, expiresIn).Exec().err;
}

// The array is static, so the returned span stays valid after the call. A statement added to this
// file must be added here too, or users of the list miss it.
std::span<const Statement> WxTokenStatements() {
  static constexpr Statement kAll[] = {kGetWxToken, kAddWxToken, kUpdateWxToken};
  return kAll;
}

}  // namespace models
