/*
 * Hands a workbook to a Python script, turns the JSON it prints into sheets, rows and cells, and
 * flattens those into strings a test can compare in one expectation.
 */
#include "support/xlsx_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace testsupport {

std::vector<std::vector<std::string>> XlsxSheet::Values() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : rows) {
    auto& r = out.emplace_back();
    for (const auto& c : row) r.push_back(c.value);
  }
  return out;
}

// A row of text, an empty cell and a number gives "s-n"; the dash keeps later letters in their
// column.
std::vector<std::string> XlsxSheet::Kinds() const {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    auto& r = out.emplace_back();
    for (const auto& c : row) r += c.kind.empty() ? "-" : c.kind;
  }
  return out;
}

std::vector<XlsxSheet> ReadXlsx(const std::filesystem::path& file) {
  const std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/support/xlsx_reader.py";
  const auto r = RunProcess({"/usr/bin/python3", script, std::filesystem::absolute(file).string()});
  std::vector<XlsxSheet> sheets;
  // A failed read marks the running test as failed without stopping it; the caller gets an empty
  // list and must check its size before indexing.
  if (r.exit_status != 0) {
    ADD_FAILURE() << "openpyxl could not read " << file << ": " << r.err;
    return sheets;
  }
  // Output that is not JSON, or a cell value that is not a string, throws here, so the script
  // prints numbers as text.
  for (const auto& s : nlohmann::json::parse(r.out)) {
    XlsxSheet& sheet = sheets.emplace_back();
    sheet.name = s["name"].get<std::string>();
    for (const auto& row : s["rows"]) {
      auto& cells = sheet.rows.emplace_back();
      for (const auto& c : row) {
        cells.push_back({c["kind"].get<std::string>(), c["value"].get<std::string>(), c["format"].get<std::string>()});
      }
    }
  }
  return sheets;
}

std::vector<std::string> SheetNames(const std::vector<XlsxSheet>& sheets) {
  std::vector<std::string> names;
  for (const auto& s : sheets) names.push_back(s.name);
  return names;
}

}  // namespace testsupport
