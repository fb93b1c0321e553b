// The field annotation grammar: "column(id);pk" gives the flag pk and the value column=id.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tovrel_tools::orm {

struct StructTag {
  std::set<std::string, std::less<>> flags;                // lower-cased flag keys
  std::map<std::string, std::string, std::less<>> values;  // lower-cased value keys, values as written

  bool Has(std::string_view flag) const { return flags.count(flag) != 0; }
  bool HasValue(std::string_view key) const { return values.count(key) != 0; }
  std::string Value(std::string_view key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
};

// Unknown pieces are reported on the debug log ("unsupport orm tag <piece>") and skipped.
StructTag parseStructTag(std::string_view text);

}  // namespace tovrel_tools::orm
