// Database set-up: the three aliases with their pool limits, and the record types that can be inserted.
#pragma once

#include <string_view>

namespace models::db {

// Registers `default`, `rddp` and `edb` with the connection strings given, then the record types. A
// database that does not answer ends the process with "unknown DataBase alias name <alias>", exit status 2.
void InitWith(std::string_view mysql_url, std::string_view mysql_url_rddp, std::string_view mysql_url_edb);

// Registers the insertable record types, in their fixed order.
void RegisterModels();

}  // namespace models::db
