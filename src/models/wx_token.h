// The stored WeChat access token (table wx_token, alias default): at most one row in use, read first
// and rewritten whole.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct WxToken {
  std::string AccessToken;
  std::int64_t ExpiresIn = 0;  // the expiry moment in seconds since 1970-01-01 UTC, not a duration
  std::int64_t Id = 0;
};
ORM_MODEL(WxToken, ORM_FIELD(AccessToken, ""), ORM_FIELD(ExpiresIn, ""), ORM_FIELD(Id, ""));

// The first row; the no-row error when the table is empty.
platform::Result<WxToken> GetWxToken();

// The first renewal on an empty table.
platform::Error AddWxToken(const std::string& accessToken, std::int64_t expiresIn);

// Every later renewal: the statement has no condition and rewrites every row.
platform::Error UpdateWxToken(const std::string& accessToken, std::int64_t expiresIn);

}  // namespace models
