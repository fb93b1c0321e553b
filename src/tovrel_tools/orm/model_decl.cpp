#include "tovrel_tools/orm/model_decl.h"

namespace tovrel_tools::orm::detail {

// The compiler's signature text names the type after "T = ", up to ";" or the closing "]".
std::string QualifiedName(std::string_view pretty) {
  const size_t at = pretty.find("T = ");
  if (at == std::string_view::npos) return std::string(pretty);
  std::string_view rest = pretty.substr(at + 4);
  const size_t end = rest.find_first_of(";]");
  return std::string(rest.substr(0, end));
}

}  // namespace tovrel_tools::orm::detail
