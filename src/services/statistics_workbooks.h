// The contents of the four weekly statistics workbooks: the queries they run and the sheets, headers
// and rows they write. Each builder makes its workbook in `directory`, unsaved.
#pragma once

#include <filesystem>
#include <string>

#include "platform/error.h"
#include "platform/xlsx/workbook.h"

namespace services::statistics {

// The reporting week, taken once at the start of a task: seven calendar days back from now, to now,
// as "2021-03-08 09:00:00" texts.
struct DateWindow {
  std::string start, end;
};
DateWindow LastSevenDays();

using Built = platform::Result<platform::xlsx::Workbook>;

Built FreeViewerDetailWorkbook(const std::filesystem::path& directory, const DateWindow& week);
Built ReportViewTimesWorkbook(const std::filesystem::path& directory, const DateWindow& unused);
Built ReportViewDetailWorkbook(const std::filesystem::path& directory, const DateWindow& week);
Built OrvaneUsersWorkbook(const std::filesystem::path& directory, const DateWindow& unused);

}  // namespace services::statistics
