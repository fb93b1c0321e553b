#include "tovrel_tools/orm/naming.h"

#include <gtest/gtest.h>

namespace {
namespace orm = tovrel_tools::orm;

TEST(Naming, SnakeAndCamelCase) {
  struct Case {
    const char* in;
    std::string (*convert)(std::string_view);
    const char* out;
  } cases[] = {{"EdbinfoSendMsgRecord", orm::snakeString, "edbinfo_send_msg_record"},
               {"XxYY", orm::snakeString, "xx_y_y"},
               {"TradeCode", orm::snakeString, "trade_code"},
               {"Unitid", orm::snakeString, "unitid"},
               {"TempId", orm::snakeString, "temp_id"},
               {"_Abc", orm::snakeString, "_abc"},
               {"User_id", orm::snakeString, "user_id"},
               {"UserId", orm::snakeString, "user_id"},
               {"Id", orm::snakeString, "id"},
               {"UserID", orm::snakeStringWithAcronym, "user_id"},
               {"trade_code", orm::camelString, "TradeCode"},
               {"_a_b", orm::camelString, "AB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.convert(c.in), c.out);
  }
}

}  // namespace
