// Header lines of a mail: "Name: value" folded at blanks so that lines stay within 76 characters.
#pragma once

#include <string>
#include <string_view>

namespace platform::smtp {

inline constexpr std::size_t kMaxHeaderLine = 76;

// The header line with its CRLF. Folding inserts CRLF before a blank inside the value, or before the
// blank after the colon when the value's first word would otherwise not fit; a line is longer than
// the limit only when no blank allows a fold; no line is left holding only blanks.
std::string FoldHeader(std::string_view name, std::string_view value);

}  // namespace platform::smtp
