#include "services/statistics.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/background/background.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "services/statistics_workbooks.h"
#include "utils/config/config.h"
#include "utils/email/email.h"
#include "utils/file_log.h"

namespace services {
namespace {

using statistics::Built;
using statistics::DateWindow;

// What sets the four workbooks apart; reading, saving, mailing and failure lines are shared.
struct Report {
  Built (*build)(const std::filesystem::path& directory, const DateWindow& week);
  const char* prefix;  // of the file name, before the stamp
  const char* title;   // of the mail; the attachment is the title and ".xlsx"
  const char* body;
  bool sendResultLine;   // "send result: true|false" after the mail
  const char* failLine;  // console: followed by the error text
  const char* failLog;   // task log format, the error text its argument
};

const Report kFreeViewerDetail{statistics::FreeViewerDetailWorkbook,
                               "free_viewer_details",
                               "潜在客户回访记录",
                               "你好，上周潜在客户回访记录见附件。",
                               false,
                               "crete FreeViewerDetail err:",
                               "crete FreeViewerDetail err: %s"};

const Report kReportViewTimes{statistics::ReportViewTimesWorkbook,
                              "report_view_times",
                              "用户访问次数",
                              "你好，上周用户访问次数见附件。",
                              true,
                              "crete ReportViewTimes err:",
                              "crete ReportViewTimes err: %s"};

const Report kReportViewDetail{statistics::ReportViewDetailWorkbook,
                               "report_view_detail",
                               "研报阅读统计报表",
                               "你好，上周研报阅读统计见附件。",
                               true,
                               "crete ReportViewDetail err:",
                               "crete ReportViewDetail err: %s"};

const Report kOrvaneUsers{statistics::OrvaneUsersWorkbook, "orvane_user", "用户权限统计",
                          "你好，用户权限统计见附件。",    true,          "crete OrvaneUsers err:",
                          "crete OrvaneUsers err: %s"};

// The local time `at` as fourteen digits, 20210308090000.
std::string fileStamp(platform::TimePoint at) {
  const platform::LocalTime t = platform::ToLocal(at);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return stamp;
}

void mail(const Report& r, const std::filesystem::path& file) {
  platform::ConsoleLine("start send email");
  const std::string title = r.title;
  const bool sent = utils::email::SendEmailByOrvane(title, r.body, utils::config::Setting("report_mail_to"),
                                                    file.string(), title + ".xlsx");
  if (sent) {
    std::error_code ec;
    std::filesystem::remove(file, ec);  // nothing to report it to: the mail has gone either way
  }
  if (r.sendResultLine) platform::ConsoleLine("send result:", sent);
  platform::ConsoleLine("end send email");
}

platform::Error run(const Report& r) {
  const DateWindow week = statistics::LastSevenDays();
  platform::Error err;
  auto built = r.build(".", week);
  if (!built.err) {
    // The stamp is the save's second; a name already taken (a workbook whose mail failed earlier in
    // that second) is left alone and the next second's stamp is tried instead.
    const platform::TimePoint savedAt = platform::Now();
    auto saved = built.value.Save(
        [&](unsigned attempt) { return r.prefix + fileStamp(savedAt + std::chrono::seconds(attempt)) + ".xlsx"; });
    if (!saved.err) mail(r, saved.value);
    err = saved.err;
  } else {
    err = built.err;
  }
  if (err) {
    platform::ConsoleLine(r.failLine, err.text());
    utils::FileLog.Info(r.failLog, err.text());
  }
  return err;
}

}  // namespace

platform::Error FreeViewerDetail() { return run(kFreeViewerDetail); }
platform::Error ReportViewTimes() { return run(kReportViewTimes); }
platform::Error ReportViewDetail() { return run(kReportViewDetail); }
platform::Error OrvaneUsers() { return run(kOrvaneUsers); }

platform::Error SendEmail() {
  // Each reports its own failure; the error values have nobody to go to.
  platform::background::Start([] { (void)ReportViewTimes(); });
  platform::background::Start([] { (void)ReportViewDetail(); });
  platform::background::Start([] { (void)OrvaneUsers(); });
  return {};
}

}  // namespace services
