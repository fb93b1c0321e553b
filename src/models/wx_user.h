// Users of the customer platform with their WeChat binding (table wx_user, alias default), through
// which a person's open id is found. Read only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct WxUser {
  std::int64_t UserId = 0;
  std::string Mobile;
  std::string Email;
  std::int64_t CompanyId = 0;
  std::int64_t ExpiredIn = 0;  // read, not used
  std::string OpenId;          // empty (or NULL in the table) until the user binds WeChat
};
ORM_MODEL(WxUser, ORM_FIELD(UserId, ""), ORM_FIELD(Mobile, ""), ORM_FIELD(Email, ""), ORM_FIELD(CompanyId, ""),
          ORM_FIELD(ExpiredIn, ""), ORM_FIELD(OpenId, ""));

// The first matching user; none and the no-row error when there is no such user.
platform::Result<std::optional<WxUser>> GetWxUserByUserId(std::int64_t userId);
platform::Result<std::optional<WxUser>> GetWxUserByMobile(const std::string& mobile);

}  // namespace models
