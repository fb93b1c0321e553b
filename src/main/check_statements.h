// The SQL texts the tasks run, with the alias each runs on, for `orvane-task check` to prepare
// against the live schemas (a missing table or column shows before the night it is needed).
#pragma once

#include <string_view>
#include <vector>

namespace entry {

struct CheckedStatement {
  std::string_view alias;  // "default", "rddp" or "edb"
  std::string_view name;   // the data-access function that runs it
  std::string_view sql;    // byte for byte as that function has it
};

const std::vector<CheckedStatement>& CheckedStatements();

}  // namespace entry
