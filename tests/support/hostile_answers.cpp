/*
 * Builds JSON answers of extreme shape as plain strings. The nested ones are put together by hand,
 * the detail answers by the JSON library.
 */
#include "support/hostile_answers.h"

#include <nlohmann/json.hpp>

namespace testsupport {

// Depth 3 gives "[[[1]]]", which is 2 * 3 + 1 bytes.
std::string DeepArrays(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

std::string DeepTokenAnswer(std::size_t depth) {
  // The raw string keeps the backslash, so only a JSON parser turns the key into one with an
  // underscore.
  return R"({"access\u005ftoken":"t","expires_in":7200,"x":)" + DeepArrays(depth) + "}";
}

std::string HugeDetailAnswer(std::size_t n, long page, long unitId, const std::string& proCnName) {
  nlohmann::json value = {{"unit_id", unitId},
                          {"unit_name", std::string(n, 'x')},
                          {"pro_cn_name", proCnName},
                          {"unit_value", 1.5},
                          {"unit_desc", "元/吨"},
                          {"data_time", "2021-03-08"},
                          {"upd_time", "2021-03-08 10:00:00"}};
  // The inner braces around value make "data" an array holding that one object.
  return nlohmann::json{{"code", "1"}, {"msg", ""}, {"pagesize", 30}, {"page", page}, {"data", {value}}}.dump();
}

std::string EndlessDetailAnswer(long page) {
  return nlohmann::json{{"code", "1"}, {"msg", ""}, {"pagesize", 30}, {"page", page}, {"data", nlohmann::json::array()}}
      .dump();
}

}  // namespace testsupport
