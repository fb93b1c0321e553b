// The INSERT text of a registered record type: made once at registration for MySQL, and by the
// Ormer for a dialect with another quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tovrel_tools/orm/model_info.h"

namespace tovrel_tools::orm {

// The INSERT text for a table and its kept columns, with the dialect's quote (MySQL's grave accent).
std::string insertSQL(std::string_view quote, std::string_view table, const std::vector<std::string>& columns);
// The stored columns in declaration order, the auto key only `with_auto`.
std::vector<std::string> insertColumns(const modelInfo& mi, bool with_auto);

}  // namespace tovrel_tools::orm
