#include "services/statistics_workbooks.h"

#include <initializer_list>
#include <memory>
#include <optional>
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
using platform::xlsx::CutCell;
using platform::xlsx::Sheet;
using platform::xlsx::Workbook;

// The task log's lines for texts cut to their cell ("cell cut to 32767 characters: ..."). Rows go
// into the sheet while their query is still being read; the lines of those rows are held until the
// query has been read whole, so that a query failing part-way leaves the log as though none of its
// rows had been written.
class CutLines {
 public:
  void Note(const CutCell& cut) {
    if (holding_)
      held_.push_back(cut);
    else
      write(cut);
  }
  void Hold() { holding_ = true; }
  void Release() {
    holding_ = false;
    for (const CutCell& cut : held_) write(cut);
    held_.clear();
  }

 private:
  static void write(const CutCell& cut) {
    utils::FileLog.Info("cell cut to 32767 characters: sheet %s row %d column %s", cut.sheet, cut.row,
                        platform::xlsx::ColumnName(cut.column));
  }
  bool holding_ = false;
  std::vector<CutCell> held_;
};

// A workbook whose overlong texts are cut to the cell, each cut noted in the task log; the rest of
// the workbook is written as usual. The workbook and its sheets keep `cuts` alive.
platform::Result<Workbook> createWorkbook(const std::filesystem::path& directory, std::shared_ptr<CutLines> cuts) {
  return Workbook::Create(directory, [cuts = std::move(cuts)](const CutCell& cut) { cuts->Note(cut); });
}

Error addSheet(Workbook& book, const std::string& name, std::initializer_list<Cell> header, Sheet& sheet) {
  auto added = book.AddSheet(name);
  if (added.err) return added.err;
  sheet = std::move(added.value);
  return sheet.AppendRow(header);
}

// A workbook of one sheet: its header row, then a row per record of `query` (called with the
// function each record goes to), written as the records come. The workbook is made on the first
// record, or once the query has ended without one, so that a failure to make it counts only after
// the query has been read, and a query that fails before any row leaves nothing behind.
template <class Record, class Query, class Row>
Built streamedSheet(const std::filesystem::path& directory, const std::string& name, std::initializer_list<Cell> header,
                    Query query, Row row) {
  auto cuts = std::make_shared<CutLines>();
  std::optional<Workbook> book;
  Sheet sheet;
  const auto open = [&]() -> Error {
    if (book) return {};
    auto created = createWorkbook(directory, cuts);
    if (created.err) return created.err;
    book = std::move(created.value);
    return addSheet(*book, name, header, sheet);
  };
  cuts->Hold();
  Error err = query([&](Record&& r) -> Error {
    if (Error e = open()) return e;
    return row(sheet, r);
  });
  if (!err) err = open();
  if (err) return {{}, err};
  cuts->Release();
  return {std::move(*book), {}};
}

// The sheet of one report type: views of the research reports of that type, or of the platform's
// reports, whose titles carry their month and day.
Error addViewSheet(Workbook& book, CutLines& cuts, const models::ReportType& type, const DateWindow& week) {
  const bool platformReports = type.TypeValue == "rddp";
  Sheet sheet;
  const Error err = platformReports
                        ? addSheet(book, type.TypeName + "阅读统计",
                                   {"用户名称", "公司名称", "访问时间", "访问标题", "报告类型"}, sheet)
                        : addSheet(book, type.TypeName + "研报阅读统计",
                                   {"用户名称", "公司名称", "访问时间", "访问标题", "访问页面", "报告类型"}, sheet);
  if (err) return err;
  const auto row = [&](models::ResearchReportViewersDetail&& v) {
    if (platformReports) {
      return sheet.AppendRow({std::move(v.RealName), std::move(v.CompanyName), std::move(v.CreatedTime),
                              v.ResearchReportName + "(" + v.ReportCreateDate + ")", type.TypeName});
    }
    return sheet.AppendRow({std::move(v.RealName), std::move(v.CompanyName), std::move(v.CreatedTime),
                            std::move(v.ResearchReportName), std::move(v.ReportVariety), type.TypeName});
  };
  cuts.Hold();
  if (Error e = platformReports ? models::EachRddpReportViewerDetail(week.start, week.end, row)
                                : models::EachResearchReportViewerDetail(week.start, week.end, type.TypeValue, row))
    return e;
  cuts.Release();
  return {};
}

}  // namespace

DateWindow LastSevenDays() {
  const platform::TimePoint now = platform::Now();
  const std::string end = platform::FormatDateTime(now);  // "2021-03-08 09:00:00"
  const platform::Date weekAgo = platform::AddDays(platform::ToLocal(now).date(), -7);
  return {platform::FormatDate(weekAgo) + end.substr(10), end};
}

Built FreeViewerDetailWorkbook(const std::filesystem::path& directory, const DateWindow& week) {
  return streamedSheet<models::FreeViewerDetails>(
      directory, "潜在客户回访记录", {"姓名", "手机号", "客户公司", "创建时间", "最后访问时间"},
      [&](const models::EachRow<models::FreeViewerDetails>& each) {
        return models::EachFreeViewerDetail(week.start, week.end, each);
      },
      [](Sheet& s, models::FreeViewerDetails& v) {
        return s.AppendRow({std::move(v.RealName), std::move(v.Mobile), std::move(v.Note), std::move(v.CreatedTime),
                            std::move(v.MaxCreatedTime)});
      });
}

Built ReportViewTimesWorkbook(const std::filesystem::path& directory, const DateWindow&) {
  auto cuts = std::make_shared<CutLines>();
  auto created = createWorkbook(directory, cuts);
  if (created.err) return created;
  Sheet sheet;
  if (Error err =
          addSheet(created.value, "用户访问次数", {"用户名称", "公司名称", "历史访问次数", "最近一次访问日期"}, sheet))
    return {{}, err};
  const auto row = [&](const models::HistoryViewTimes& h) {
    return sheet.AppendRow({h.RealName, h.CompanyName, Cell::Number(static_cast<double>(h.ViewCount)), h.CreateTime});
  };
  // The platform's counts are read first but listed after the customer database's; they are one
  // row per user, not per view, and wait in memory for their turn.
  auto rddp = models::GetRddpHistoryViewTimes();
  if (rddp.err) return {{}, rddp.err};
  cuts->Hold();
  if (Error err = models::EachHistoryViewTimes([&](models::HistoryViewTimes&& h) { return row(h); })) return {{}, err};
  cuts->Release();
  for (const models::HistoryViewTimes& h : rddp.value) {
    if (Error err = row(h)) return {{}, err};
  }
  return created;
}

Built ReportViewDetailWorkbook(const std::filesystem::path& directory, const DateWindow& week) {
  auto cuts = std::make_shared<CutLines>();
  auto created = createWorkbook(directory, cuts);
  if (created.err) return created;
  for (const models::ReportType& type : models::ReportTypes()) {
    platform::ConsoleLine(type.TypeName, type.TypeValue);
    // One type that cannot be read abandons the whole workbook.
    if (auto err = addViewSheet(created.value, *cuts, type, week)) return {{}, err};
  }
  return created;
}

Built OrvaneUsersWorkbook(const std::filesystem::path& directory, const DateWindow&) {
  return streamedSheet<models::OrvaneUsers>(
      directory, "用户权限统计", {"用户名称", "公司名称", "手机号", "是否使用", "是否付费用户"},
      [](const models::EachRow<models::OrvaneUsers>& each) { return models::EachOrvaneUser(each); },
      [](Sheet& s, models::OrvaneUsers& u) {
        return s.AppendRow({std::move(u.RealName), std::move(u.CompanyName), std::move(u.Mobile),
                            std::move(u.IsRegister), std::move(u.UserType)});
      });
}

}  // namespace services::statistics
