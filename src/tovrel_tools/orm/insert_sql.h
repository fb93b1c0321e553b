// The INSERT text of a table and its columns: made once at registration for MySQL, and by the Ormer
// for a dialect with another quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrel_tools::orm {

// The INSERT text for a table and its kept columns, with the dialect's quote (MySQL's grave accent).
std::string insertSQL(std::string_view quote, std::string_view table, const std::vector<std::string>& columns);

}  // namespace tovrel_tools::orm
