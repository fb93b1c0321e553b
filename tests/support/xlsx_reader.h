// Workbooks read back by an independent reader: tests/support/xlsx_reader.py (openpyxl) under
// /usr/bin/python3. A workbook the reader cannot open is a test failure.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct XlsxCell {
  std::string kind;    // "s" text, "n" number, "" empty
  std::string value;   // the text, or the number's shortest form (3, 2.5)
  std::string format;  // the number format, "General" unless one was set
};

struct XlsxSheet {
  std::string name;
  std::vector<std::vector<XlsxCell>> rows;

  std::vector<std::vector<std::string>> Values() const;
  // One text per row, one letter per cell: "ssns" for text, text, number, text; "-" for empty.
  std::vector<std::string> Kinds() const;
};

std::vector<XlsxSheet> ReadXlsx(const std::filesystem::path& file);

std::vector<std::string> SheetNames(const std::vector<XlsxSheet>& sheets);

}  // namespace testsupport
