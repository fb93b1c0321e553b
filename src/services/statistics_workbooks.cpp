#include "services/statistics_workbooks.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "models/statistics.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "utils/file_log.h"

namespace services::statistics {
namespace {

using platform::Error;
using platform::xlsx::Cell;
using platform::xlsx::Sheet;
using platform::xlsx::Workbook;

// A workbook whose overlong texts are cut to the cell, each cut noted in the task log; the rest of
// the workbook is written as usual.
platform::Result<Workbook> createWorkbook(const std::filesystem::path& directory) {
  return Workbook::Create(directory, [](const platform::xlsx::CutCell& cut) {
    utils::FileLog.Info("cell cut to 32767 characters: sheet %s row %d column %s", cut.sheet, cut.row,
                        platform::xlsx::ColumnName(cut.column));
  });
}

Error addSheet(Workbook& book, const std::string& name, std::initializer_list<Cell> header, Sheet& sheet) {
  auto added = book.AddSheet(name);
  if (added.err) return added.err;
  sheet = std::move(added.value);
  return sheet.AppendRow(header);
}

// A workbook of one sheet: its header row, then the rows `fill` appends.
template <class Fill>
Built oneSheet(const std::filesystem::path& directory, const std::string& name, std::initializer_list<Cell> header,
               Fill fill) {
  auto created = createWorkbook(directory);
  if (created.err) return created;
  Sheet sheet;
  if (auto err = addSheet(created.value, name, header, sheet)) return {{}, err};
  if (auto err = fill(sheet)) return {{}, err};
  return created;
}

// One row per record, in the order given; `row` appends a record's row.
template <class Record, class Row>
Error appendAll(Sheet& sheet, const std::vector<Record>& records, Row row) {
  for (const Record& r : records) {
    if (auto err = row(sheet, r)) return err;
  }
  return {};
}

// The sheet of one report type: views of the research reports of that type, or of the platform's
// reports, whose titles carry their month and day.
Error addViewSheet(Workbook& book, const models::ReportType& type, const DateWindow& week) {
  const bool platformReports = type.TypeValue == "rddp";
  auto views = platformReports ? models::GetRddpReportViewersDetail(week.start, week.end)
                               : models::GetResearchReportViewersDetail(week.start, week.end, type.TypeValue);
  if (views.err) return views.err;
  Sheet sheet;
  const Error err = platformReports
                        ? addSheet(book, type.TypeName + "阅读统计",
                                   {"用户名称", "公司名称", "访问时间", "访问标题", "报告类型"}, sheet)
                        : addSheet(book, type.TypeName + "研报阅读统计",
                                   {"用户名称", "公司名称", "访问时间", "访问标题", "访问页面", "报告类型"}, sheet);
  if (err) return err;
  return appendAll(sheet, views.value, [&](Sheet& s, const models::ResearchReportViewersDetail& v) {
    if (platformReports) {
      return s.AppendRow({v.RealName, v.CompanyName, v.CreatedTime,
                          v.ResearchReportName + "(" + v.ReportCreateDate + ")", type.TypeName});
    }
    return s.AppendRow(
        {v.RealName, v.CompanyName, v.CreatedTime, v.ResearchReportName, v.ReportVariety, type.TypeName});
  });
}

}  // namespace

DateWindow LastSevenDays() {
  const platform::TimePoint now = platform::Now();
  const std::string end = platform::FormatDateTime(now);  // "2021-03-08 09:00:00"
  const platform::Date weekAgo = platform::AddDays(platform::ToLocal(now).date(), -7);
  return {platform::FormatDate(weekAgo) + end.substr(10), end};
}

Built FreeViewerDetailWorkbook(const std::filesystem::path& directory, const DateWindow& week) {
  auto viewers = models::GetFreeViewerDetails(week.start, week.end);
  if (viewers.err) return {{}, viewers.err};
  return oneSheet(directory, "潜在客户回访记录", {"姓名", "手机号", "客户公司", "创建时间", "最后访问时间"},
                  [&](Sheet& sheet) {
                    return appendAll(sheet, viewers.value, [](Sheet& s, const models::FreeViewerDetails& v) {
                      return s.AppendRow({v.RealName, v.Mobile, v.Note, v.CreatedTime, v.MaxCreatedTime});
                    });
                  });
}

Built ReportViewTimesWorkbook(const std::filesystem::path& directory, const DateWindow&) {
  return oneSheet(
      directory, "用户访问次数", {"用户名称", "公司名称", "历史访问次数", "最近一次访问日期"}, [](Sheet& sheet) {
        // The platform's counts are read first but listed after the customer database's.
        auto rddp = models::GetRddpHistoryViewTimes();
        if (rddp.err) return rddp.err;
        auto history = models::GetHistoryViewTimes();
        if (history.err) return history.err;
        const auto row = [](Sheet& s, const models::HistoryViewTimes& h) {
          return s.AppendRow({h.RealName, h.CompanyName, Cell::Number(static_cast<double>(h.ViewCount)), h.CreateTime});
        };
        if (auto err = appendAll(sheet, history.value, row)) return err;
        return appendAll(sheet, rddp.value, row);
      });
}

Built ReportViewDetailWorkbook(const std::filesystem::path& directory, const DateWindow& week) {
  auto created = createWorkbook(directory);
  if (created.err) return created;
  for (const models::ReportType& type : models::ReportTypes()) {
    platform::ConsoleLine(type.TypeName, type.TypeValue);
    // One type that cannot be read abandons the whole workbook.
    if (auto err = addViewSheet(created.value, type, week)) return {{}, err};
  }
  return created;
}

Built OrvaneUsersWorkbook(const std::filesystem::path& directory, const DateWindow&) {
  auto users = models::GetOrvaneUsers();
  if (users.err) return {{}, users.err};
  return oneSheet(directory, "用户权限统计", {"用户名称", "公司名称", "手机号", "是否使用", "是否付费用户"},
                  [&](Sheet& sheet) {
                    return appendAll(sheet, users.value, [](Sheet& s, const models::OrvaneUsers& u) {
                      return s.AppendRow({u.RealName, u.CompanyName, u.Mobile, u.IsRegister, u.UserType});
                    });
                  });
}

}  // namespace services::statistics
