// The statements `check` prepares are the ones the data-access functions run: each SQL text of
// src/models, read from the sources as the compiler joins its literals, has its row, byte for byte.
#include "main/check_statements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/process.h"

namespace {

// The value of every `constexpr std::string_view name = "..." "...";` of `source`, its adjacent
// literals joined and the escapes \" and \\ read.
std::set<std::string> SqlTexts(const std::string& source) {
  std::set<std::string> texts;
  const std::string marker = "constexpr std::string_view ";
  for (size_t at = source.find(marker); at != std::string::npos; at = source.find(marker, at + 1)) {
    const size_t end = source.find(';', at);
    std::string text;
    bool inside = false;
    for (size_t i = source.find('=', at); i < end; ++i) {
      const char c = source[i];
      if (c == '"') {
        inside = !inside;
      } else if (inside && c == '\\') {
        text += source[++i];
      } else if (inside) {
        text += c;
      }
    }
    texts.insert(text);
  }
  return texts;
}

TEST(CheckStatementsTest, EveryStatementOfTheModelsHasItsRowAndNoRowIsStale) {
  std::set<std::string> in_models;
  const auto models = std::filesystem::path(ORVANE_SOURCE_DIR) / "src" / "models";
  for (const auto& file : std::filesystem::directory_iterator(models)) {
    if (file.path().extension() != ".cpp") continue;
    for (auto& text : SqlTexts(testsupport::ReadFile(file.path()))) in_models.insert(std::move(text));
  }
  ASSERT_FALSE(in_models.empty());
  std::set<std::string> checked;
  for (const auto& s : entry::CheckedStatements()) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(s.alias == "default" || s.alias == "rddp" || s.alias == "edb");
    EXPECT_TRUE(in_models.count(std::string(s.sql))) << "no data-access function runs: " << s.sql;
    checked.insert(std::string(s.sql));
  }
  for (const auto& text : in_models) {
    EXPECT_TRUE(checked.count(text)) << "add a row to src/main/check_statements.cpp for: " << text;
  }
}

}  // namespace
