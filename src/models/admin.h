// Staff (table admin) and the sellers that can be reached by WeChat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tovrel_tools/orm/model_decl.h"

namespace models {

struct Admin {
  std::int64_t AdminId = 0;
  std::string AdminName;          // 系统用户名称
  std::string RealName;           // 系统用户姓名
  std::string Password;           // 密码
  std::string Mobile;             // 手机号
  std::int64_t RoleId = 0;        // 角色id
  std::string RoleName;           // 角色名称
  std::string RoleTypeCode;       // 角色编码
  std::int64_t DepartmentId = 0;  // 部门id
  std::int64_t GroupId = 0;       // 分组id
  std::int64_t Authority = 0;     // 管理权限，0：无，1：部门负责人，2：小组负责人
  std::string Position;           // 职位
};
ORM_MODEL(Admin, ORM_FIELD(AdminId, ""), ORM_FIELD(AdminName, ""), ORM_FIELD(RealName, ""), ORM_FIELD(Password, ""),
          ORM_FIELD(Mobile, ""), ORM_FIELD(RoleId, ""), ORM_FIELD(RoleName, ""), ORM_FIELD(RoleTypeCode, ""),
          ORM_FIELD(DepartmentId, ""), ORM_FIELD(GroupId, ""), ORM_FIELD(Authority, ""), ORM_FIELD(Position, ""));

// A seller with the open id of the WeChat user holding the seller's mobile number (no table of its own).
struct Sellers {
  std::int64_t AdminId = 0;  // 销售id
  std::string RealName;      // 销售姓名
  std::string Email;         // 销售邮箱
  std::string OpenId;        // 销售openid
  std::string Mobile;        // 销售电话
  std::string RoleTypeCode;  // 角色编码
};
ORM_MODEL(Sellers, ORM_FIELD(AdminId, ""), ORM_FIELD(RealName, ""), ORM_FIELD(Email, ""), ORM_FIELD(OpenId, ""),
          ORM_FIELD(Mobile, ""), ORM_FIELD(RoleTypeCode, ""));

// One member of staff; the no-row error when there is none.
platform::Result<Admin> GetAdminByAdminId(std::int64_t adminId);

// Staff of the four seller roles that have a WeChat user with the same mobile number and an open id.
platform::Result<std::vector<Sellers>> GetSellers();

}  // namespace models
