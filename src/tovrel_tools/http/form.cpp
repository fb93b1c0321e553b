#include "tovrel_tools/http/form.h"

#include <algorithm>

#include "platform/text/encoding.h"

namespace tovrel_tools::http {

std::string QueryEscape(std::string_view s) {
  // Blanks pass the encoder bare and then become "+", as form bodies write them.
  std::string out = platform::PercentEncode(s, " -_.~");
  std::replace(out.begin(), out.end(), ' ', '+');
  return out;
}

std::string EncodeForm(const Form& form) {
  std::string out;
  for (const auto& [key, value] : form) {
    if (!out.empty()) out += '&';
    out += QueryEscape(key);
    out += '=';
    out += QueryEscape(value);
  }
  return out;
}

}  // namespace tovrel_tools::http
