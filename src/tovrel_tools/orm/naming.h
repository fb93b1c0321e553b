// Name rules of the mapper: snake case for tables and columns, camel case for key-to-field lookups.
#pragma once

#include <string>
#include <string_view>

namespace tovrel_tools::orm {

// XxYY -> xx_y_y, TradeCode -> trade_code, _Abc -> _abc: every capital after the first byte gets an
// underscore once any earlier byte was not "_".
std::string snakeString(std::string_view s);
// UserID -> user_id: an underscore only where a lower-case letter is beside the capital.
std::string snakeStringWithAcronym(std::string_view s);
// trade_code -> TradeCode.
std::string camelString(std::string_view s);
// ASCII capitals to small letters, every other byte as it is: annotation keys, field-name lookups.
std::string lowerString(std::string_view s);

}  // namespace tovrel_tools::orm
