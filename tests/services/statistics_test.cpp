// The weekly statistics workbooks against seeded rows: read back from the mails with openpyxl.
#include "services/statistics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/background/background.h"
#include "platform/time/clock.h"
#include "support/logs_files.h"
#include "support/manual_clock.h"
#include "support/xlsx_reader.h"
#include "support/xlsx_report_world.h"

namespace {

using testsupport::ReportMail;
using testsupport::ReportWorld;
using testsupport::XlsxSheet;
using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& world = ReportWorld::Get();
    ASSERT_TRUE(world.ok()) << world.error();
    world.Configure();
    world.Reset();
    // Monday 09:00: the week runs from 2021-03-01 09:00:00 (open) to 2021-03-08 09:00:00 (closed).
    (void)testsupport::UseManualClock(platform::FromLocal(2021, 3, 8, 9, 0, 0));
  }
  void TearDown() override {
    platform::background::WaitIdle();
    platform::SetTimeSource(nullptr);
  }

  static bool Exec(const std::string& sql) { return ReportWorld::Get().db().Exec(sql); }

  // Runs a task with standard output captured, then waits for anything it started.
  static platform::Error Run(platform::Error (*task)(), std::string* console = nullptr) {
    testing::internal::CaptureStdout();
    platform::Error err = task();
    platform::background::WaitIdle();
    const std::string out = testing::internal::GetCapturedStdout();
    if (console) *console = out;
    return err;
  }

  // The workbook of a received mail, read back from the attachment's bytes. The zip entries carry
  // checksums, so a workbook that reads back arrived unchanged.
  static std::vector<XlsxSheet> Attached(const ReportMail& mail) {
    const auto file = ReportWorld::Get().work() / "received" / mail.attachment_name;
    std::filesystem::create_directories(file.parent_path());
    testsupport::WriteFile(file, mail.attachment);
    auto sheets = testsupport::ReadXlsx(file);
    std::filesystem::remove_all(file.parent_path());
    return sheets;
  }

  // The one mail of a run: to both recipients, the title, a blank and 8 signs, the body, and the
  // workbook attached under the title's name.
  static std::vector<XlsxSheet> OnlyMail(const std::string& title, const std::string& body) {
    const auto mails = ReportWorld::Get().Mails();
    EXPECT_EQ(mails.size(), 1u);
    if (mails.empty()) return {};
    const ReportMail& m = mails[0];
    EXPECT_EQ(m.rcpt_tos, (std::vector<std::string>{"a@example.com", "b@example.com"}));
    EXPECT_EQ(m.subject.substr(0, title.size() + 1), title + " ");
    EXPECT_EQ(m.subject.size(), title.size() + 9) << m.subject;
    EXPECT_EQ(m.html, body);
    EXPECT_EQ(m.attachment_name, title + ".xlsx");
    EXPECT_EQ(m.attachment_type, kXlsxType);
    // Headers, body and attachment alike: no line passes 76.
    std::size_t start = 0;
    for (std::size_t end; (end = m.raw.find("\r\n", start)) != std::string::npos; start = end + 2) {
      EXPECT_LE(end - start, 76u) << m.raw.substr(start, end - start);
    }
    return Attached(m);
  }
};

TEST_F(StatisticsTest, FreeViewerDetailListsTheWeeksNewPotentialCustomers) {
  Exec("INSERT INTO company (company_id, company_name, type) VALUES (1, '潜在客户', 4), (2, '乙公司', 1)");
  Exec(
      "INSERT INTO wx_user (user_id, real_name, mobile, note, company_id, created_time, apply_method) VALUES "
      "(10, '在开始时', '13800000010', '', 1, '2021-03-01 09:00:00', 1),"
      "(11, '刚过开始', '13800000011', '甲公司', 1, '2021-03-01 09:00:01', 1),"
      "(12, '在结束时', '13800000012', '', 1, '2021-03-08 09:00:00', 0),"
      "(13, '结束之后', '13800000013', '', 1, '2021-03-08 09:00:01', 1),"
      "(14, '申请方式2', '13800000014', '', 1, '2021-03-05 10:00:00', 2),"
      "(15, '没有手机', NULL, '', 1, '2021-03-05 10:00:00', 1),"
      "(16, '别的客户', '13800000016', '', 2, '2021-03-05 10:00:00', 1)");
  Exec(
      "INSERT INTO user_view_history (user_id, research_report_id, created_time) VALUES "
      "(11, 1, '2021-03-02 08:00:00'), (11, 2, '2021-03-04 18:30:00'), (11, 3, '2021-03-03 07:00:00')");
  std::string console;
  ASSERT_FALSE(Run(services::FreeViewerDetail, &console));
  EXPECT_EQ(console, "start send email\nend send email\n");
  const auto sheets = OnlyMail("潜在客户回访记录", "你好，上周潜在客户回访记录见附件。");
  ASSERT_EQ(testsupport::SheetNames(sheets), std::vector<std::string>{"潜在客户回访记录"});
  EXPECT_EQ(sheets[0].Values(),
            (Rows{{"姓名", "手机号", "客户公司", "创建时间", "最后访问时间"},
                  {"刚过开始", "13800000011", "甲公司", "2021-03-01 09:00:01", "2021-03-04 18:30:00"},
                  {"在结束时", "13800000012", "", "2021-03-08 09:00:00", ""}}));
  EXPECT_EQ(sheets[0].Kinds(), (std::vector<std::string>{"sssss", "sssss", "ss-s-"}));
  // The mail has gone: the workbook with it.
  EXPECT_TRUE(ReportWorld::Get().WorkingFiles().empty());
}

TEST_F(StatisticsTest, AnEmptyWeekIsMailedAsTheHeaderAlone) {
  ASSERT_FALSE(Run(services::FreeViewerDetail));
  const auto sheets = OnlyMail("潜在客户回访记录", "你好，上周潜在客户回访记录见附件。");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Values(), (Rows{{"姓名", "手机号", "客户公司", "创建时间", "最后访问时间"}}));
}

TEST_F(StatisticsTest, ReportViewTimesCountsVisitDaysOfBothKindsOfReports) {
  Exec(
      "INSERT INTO company (company_id, company_name, type) VALUES (1, '潜在客户', 4), (2, '乙公司', 1), "
      "(3, '丙公司', 2), (16, '本公司', 1)");
  Exec(
      "INSERT INTO wx_user (user_id, real_name, mobile, company_id) VALUES (20, '张三', '1', 2), (21, '李四', '2', 3), "
      "(22, '潜客', '3', 1), (23, '同事', '4', 16)");
  // 张三: three days, twice on one of them; 李四 viewed last. Users of customers 1 and 16 are left out.
  Exec(
      "INSERT INTO user_view_history (user_id, research_report_id, created_time) VALUES "
      "(20, 1, '2020-12-30 08:00:00'), (20, 2, '2021-01-05 09:00:00'), (20, 3, '2021-01-05 21:00:00'), "
      "(20, 4, '2021-02-01 10:00:00'), (21, 1, '2021-03-07 11:00:00'), (22, 1, '2021-03-07 12:00:00'), "
      "(23, 1, '2021-03-07 12:00:00')");
  Exec(
      "INSERT INTO orvane_rddp.report_view_record (user_id, report_id, create_time) VALUES "
      "(20, 7, '2021-03-01 10:00:00'), (20, 8, '2021-03-01 11:00:00'), (22, 7, '2021-03-02 10:00:00')");
  std::string console;
  ASSERT_FALSE(Run(services::ReportViewTimes, &console));
  EXPECT_EQ(console, "start send email\nsend result: true\nend send email\n");
  const auto sheets = OnlyMail("用户访问次数", "你好，上周用户访问次数见附件。");
  ASSERT_EQ(testsupport::SheetNames(sheets), std::vector<std::string>{"用户访问次数"});
  // The customer database's counts first, then the platform's: 张三 has a row in each.
  EXPECT_EQ(sheets[0].Values(), (Rows{{"用户名称", "公司名称", "历史访问次数", "最近一次访问日期"},
                                      {"李四", "丙公司", "1", "2021-03-07 11:00:00"},
                                      {"张三", "乙公司", "3", "2021-02-01 10:00:00"},
                                      {"张三", "乙公司", "1", "2021-03-01 11:00:00"}}));
  EXPECT_EQ(sheets[0].Kinds(), (std::vector<std::string>{"ssss", "ssns", "ssns", "ssns"}));
  EXPECT_EQ(sheets[0].rows[1][2].format, "General");
  EXPECT_TRUE(ReportWorld::Get().WorkingFiles().empty());
}

TEST_F(StatisticsTest, ReportViewDetailHasASheetPerReportTypeInOrder) {
  Exec("INSERT INTO company (company_id, company_name, type) VALUES (1, '潜在客户', 4), (2, '乙公司', 1)");
  Exec(
      "INSERT INTO wx_user (user_id, real_name, mobile, company_id) VALUES (20, '张三', '1', 2), (22, '潜客', '3', 1)");
  Exec(
      "INSERT INTO research_report (research_report_id, research_report_name, report_variety, type) VALUES "
      "(1, '晨报0305', '宏观', 'day'), (2, '周报第9期', '能化', 'week'), (3, '月报三月', '黑色', 'month')");
  Exec("INSERT INTO report_chapter_type (report_chapter_type_id, report_chapter_type_name) VALUES (51, '原油')");
  Exec("INSERT INTO research_report_type (research_report_type_id, research_report_id, type_id) VALUES (61, 1, 51)");
  // The day report's view names its chapter; the others fall back to the report's variety.
  Exec(
      "INSERT INTO user_view_history (user_id, research_report_id, research_report_type_id, created_time) VALUES "
      "(20, 1, 61, '2021-03-05 08:00:00'), (20, 2, 0, '2021-03-08 09:00:00'), (20, 3, 0, '2021-03-01 09:00:00'), "
      "(22, 1, 61, '2021-03-05 08:00:00')");
  Exec(
      "INSERT INTO orvane_rddp.report (id, title, classify_name_second, create_time) VALUES "
      "(7, '原油日评', '能源', '2021-03-08 07:30:00'), (8, '铜日评', '有色', '2021-02-26 16:00:00')");
  Exec(
      "INSERT INTO orvane_rddp.report_view_record (user_id, report_id, create_time) VALUES "
      "(20, 8, '2021-03-02 10:00:00'), (20, 7, '2021-03-08 08:00:00'), (22, 7, '2021-03-08 08:00:00')");
  std::string console;
  ASSERT_FALSE(Run(services::ReportViewDetail, &console));
  EXPECT_EQ(console,
            "晨报 day\n周报 week\n双周报 two_week\n月报 month\n数据点评 other\n日度点评 rddp\n"
            "start send email\nsend result: true\nend send email\n");
  const auto sheets = OnlyMail("研报阅读统计报表", "你好，上周研报阅读统计见附件。");
  ASSERT_EQ(testsupport::SheetNames(sheets),
            (std::vector<std::string>{"晨报研报阅读统计", "周报研报阅读统计", "双周报研报阅读统计", "月报研报阅读统计",
                                      "数据点评研报阅读统计", "日度点评阅读统计"}));
  const std::vector<std::string> header = {"用户名称", "公司名称", "访问时间", "访问标题", "访问页面", "报告类型"};
  EXPECT_EQ(sheets[0].Values(), (Rows{header, {"张三", "乙公司", "2021-03-05 08:00:00", "晨报0305", "原油", "晨报"}}));
  EXPECT_EQ(sheets[1].Values(), (Rows{header, {"张三", "乙公司", "2021-03-08 09:00:00", "周报第9期", "能化", "周报"}}));
  // Empty types keep their sheet with the header alone; the view at the week's open start is out.
  for (int i : {2, 3, 4}) {
    EXPECT_EQ(sheets[i].Values(), (Rows{header})) << sheets[i].name;
  }
  // Platform reports: newest view first, the title with the report's month and day.
  EXPECT_EQ(sheets[5].Values(), (Rows{{"用户名称", "公司名称", "访问时间", "访问标题", "报告类型"},
                                      {"张三", "乙公司", "2021-03-08 08:00:00", "原油日评(0308)", "日度点评"},
                                      {"张三", "乙公司", "2021-03-02 10:00:00", "铜日评(0226)", "日度点评"}}));
  for (const auto& sheet : sheets) {
    for (const auto& kinds : sheet.Kinds()) EXPECT_EQ(kinds.find_first_not_of('s'), std::string::npos) << sheet.name;
  }
}

TEST_F(StatisticsTest, OrvaneUsersListsUsersOfPayingCustomers) {
  Exec(
      "INSERT INTO company (company_id, company_name, type) VALUES (1, '潜在客户', 1), (2, 'A公司', 1), "
      "(3, 'B公司', 1), (4, '试用公司', 2), (16, '本公司', 1)");
  Exec(
      "INSERT INTO wx_user (user_id, real_name, mobile, company_id, open_id) VALUES "
      "(30, '甲', '13800000030-1234', 2, 'oOpen30'), (31, '乙', NULL, 3, NULL), (32, '丙', '138', 4, 'o32'), "
      "(33, '丁', '139', 1, 'o33'), (34, '戊', '137', 16, 'o34')");
  std::string console;
  ASSERT_FALSE(Run(services::OrvaneUsers, &console));
  EXPECT_EQ(console, "start send email\nsend result: true\nend send email\n");
  const auto sheets = OnlyMail("用户权限统计", "你好，用户权限统计见附件。");
  ASSERT_EQ(testsupport::SheetNames(sheets), std::vector<std::string>{"用户权限统计"});
  EXPECT_EQ(sheets[0].Values(), (Rows{{"用户名称", "公司名称", "手机号", "是否使用", "是否付费用户"},
                                      {"乙", "B公司", "", "否", "是"},
                                      {"甲", "A公司", "13800000030", "是", "是"}}));
}

struct TaskCase {
  const char* name;
  platform::Error (*task)();
  const char* prefix;
  bool sendResultLine;
  const char* refusedTable;  // renamed away to make the task's reading fail
  const char* failLine;
};

const std::vector<TaskCase> kTasks = {
    {"FreeViewerDetail", services::FreeViewerDetail, "free_viewer_details", false, "wx_user",
     "crete FreeViewerDetail err:"},
    {"ReportViewTimes", services::ReportViewTimes, "report_view_times", true, "orvane_rddp.report_view_record",
     "crete ReportViewTimes err:"},
    // Only the last report type fails: the five sheets before it are abandoned with it.
    {"ReportViewDetail", services::ReportViewDetail, "report_view_detail", true, "orvane_rddp.report",
     "crete ReportViewDetail err:"},
    {"OrvaneUsers", services::OrvaneUsers, "orvane_user", true, "company", "crete OrvaneUsers err:"},
};

TEST_F(StatisticsTest, AFailedMailLeavesTheWorkbookAndIsNoFailureOfTheTask) {
  for (const auto& c : kTasks) {
    SCOPED_TRACE(c.name);
    ReportWorld::Get().Configure("not-the-password");
    ReportWorld::Get().Reset();
    std::string console;
    ASSERT_FALSE(Run(c.task, &console));
    EXPECT_NE(console.find("start send email\nsend err: smtp: "), std::string::npos) << console;
    const std::string tail = c.sendResultLine ? "\nsend result: false\nend send email\n" : "\nend send email\n";
    EXPECT_TRUE(console.ends_with(tail)) << console;
    EXPECT_TRUE(ReportWorld::Get().Mails().empty());
    // Saved under the prefix and the save's local time, readable by the owner only, and left in place.
    const std::string file = std::string(c.prefix) + "20210308090000.xlsx";
    EXPECT_EQ(ReportWorld::Get().WorkingFiles(), std::vector<std::string>{file});
    EXPECT_EQ(testsupport::FileMode(ReportWorld::Get().work() / file), 0600u);
    EXPECT_FALSE(testsupport::ReadXlsx(ReportWorld::Get().work() / file).empty());
    EXPECT_TRUE(ReportWorld::Get().TaskLog().empty());
  }
}

TEST_F(StatisticsTest, AFailedQuerySavesAndMailsNothing) {
  for (const auto& c : kTasks) {
    SCOPED_TRACE(c.name);
    ReportWorld::Get().Reset();
    const std::string table = c.refusedTable;
    Exec("RENAME TABLE " + table + " TO " + table + "_away");
    std::string console;
    const auto err = Run(c.task, &console);
    Exec("RENAME TABLE " + table + "_away TO " + table);
    ASSERT_TRUE(err);
    EXPECT_NE(err.text().find(table.substr(table.find('.') + 1)), std::string::npos) << err.text();
    EXPECT_TRUE(console.ends_with(std::string(c.failLine) + " " + err.text() + "\n")) << console;
    EXPECT_EQ(console.find("send email"), std::string::npos) << console;
    EXPECT_EQ(ReportWorld::Get().TaskLog(), std::vector<std::string>{std::string(c.failLine) + " " + err.text()});
    EXPECT_TRUE(ReportWorld::Get().WorkingFiles().empty());
    EXPECT_TRUE(ReportWorld::Get().Mails().empty());
  }
}

// The week's views are read off the connection into the sheet as they come; a query the server
// fails after its first rows, those rows already in the sheet, still leaves no workbook and sends
// nothing. The server refuses one user's name mid-result (a view calling a function that raises),
// and the row before it has a text cut to its cell: its task log line goes only with a query that
// was read whole.
TEST_F(StatisticsTest, AQueryFailingAfterItsFirstRowsSavesAndMailsNothing) {
  struct Case {
    const char* name;
    const char* failingType;  // the report type whose views include the refused user's
    std::vector<std::string> cutLines;
  };
  const std::vector<Case> cases = {
      {"in the first sheet", "day", {}},
      {"in the second sheet, the first one complete",
       "week",
       {"cell cut to 32767 characters: sheet 晨报研报阅读统计 row 2 column A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportWorld::Get().Reset();
    Exec("INSERT INTO company (company_id, company_name, type) VALUES (2, '乙公司', 1)");
    Exec(
        "INSERT INTO wx_user (user_id, real_name, mobile, company_id) VALUES (20, '甲', '1', 2), (21, '乙', '2', 2), "
        "(24, '丙', '3', 2), (25, '丁', '4', 2)");
    Exec(
        "INSERT INTO research_report (research_report_id, research_report_name, report_variety, type) VALUES "
        "(1, '晨报0305', '宏观', 'day'), (2, '周报第9期', '能化', 'week')");
    // Day reports: the long name first; the views of the failing type end with the refused user's.
    Exec(
        "INSERT INTO user_view_history (user_id, research_report_id, created_time) VALUES "
        "(20, 1, '2021-03-05 08:00:00'), (21, 2, '2021-03-05 09:00:00'), (21, 1, '2021-03-05 09:30:00'), "
        "(24, " +
        std::string(c.failingType == std::string("day") ? "1" : "2") + ", '2021-03-05 10:00:00'), " +
        "(25, 2, '2021-03-05 11:00:00')");
    ASSERT_TRUE(Exec("RENAME TABLE wx_user TO wx_user_rows"));
    ASSERT_TRUE(
        Exec("CREATE FUNCTION shown_name(id BIGINT, name VARCHAR(64)) RETURNS LONGTEXT DETERMINISTIC BEGIN "
             "IF id = 24 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'the name of user 24 is refused'; END IF; "
             "IF id = 20 THEN RETURN REPEAT('n', 40000); END IF; RETURN name; END"));
    ASSERT_TRUE(
        Exec("CREATE VIEW wx_user AS SELECT user_id, shown_name(user_id, real_name) AS real_name, mobile, email, "
             "company_id, expired_in, open_id, note, created_time, apply_method FROM wx_user_rows"));
    std::string console;
    const auto err = Run(services::ReportViewDetail, &console);
    Exec("DROP VIEW wx_user; DROP FUNCTION shown_name; RENAME TABLE wx_user_rows TO wx_user");
    ASSERT_TRUE(err);
    EXPECT_NE(err.text().find("the name of user 24 is refused"), std::string::npos) << err.text();
    EXPECT_TRUE(console.ends_with(std::string(c.failingType) + "\ncrete ReportViewDetail err: " + err.text() + "\n"))
        << console;
    std::vector<std::string> log = c.cutLines;
    log.push_back("crete ReportViewDetail err: " + err.text());
    EXPECT_EQ(ReportWorld::Get().TaskLog(), log);
    // Nothing of the workbook is left, not even its hidden file.
    EXPECT_TRUE(ReportWorld::Get().WorkingFiles().empty());
    EXPECT_TRUE(ReportWorld::Get().Mails().empty());
  }
}

TEST_F(StatisticsTest, RunsInOneSecondNeverReplaceAKeptWorkbook) {
  ReportWorld::Get().Configure("not-the-password");  // the mails fail: each run keeps its workbook
  ReportWorld::Get().Reset();
  const auto work = ReportWorld::Get().work();
  testsupport::WriteFile(work / "free_viewer_details20210308090001.xlsx", "someone else's");
  Exec(
      "INSERT INTO wx_user (user_id, real_name, mobile, company_id, created_time, apply_method) VALUES "
      "(10, '第一次', '13800000010', 1, '2021-03-05 10:00:00', 1)");
  ASSERT_FALSE(Run(services::FreeViewerDetail));
  Exec("UPDATE wx_user SET real_name = '第二次'");
  ASSERT_FALSE(Run(services::FreeViewerDetail));
  // Same second: the next free second's stamp, every earlier file as it was.
  EXPECT_EQ(ReportWorld::Get().WorkingFiles(), (std::vector<std::string>{"free_viewer_details20210308090000.xlsx",
                                                                         "free_viewer_details20210308090001.xlsx",
                                                                         "free_viewer_details20210308090002.xlsx"}));
  EXPECT_EQ(testsupport::ReadFile(work / "free_viewer_details20210308090001.xlsx"), "someone else's");
  const auto first = testsupport::ReadXlsx(work / "free_viewer_details20210308090000.xlsx");
  const auto second = testsupport::ReadXlsx(work / "free_viewer_details20210308090002.xlsx");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].Values().at(1).at(0), "第一次");
  EXPECT_EQ(second[0].Values().at(1).at(0), "第二次");
  EXPECT_TRUE(ReportWorld::Get().TaskLog().empty());
}

TEST_F(StatisticsTest, HostileTextsStillGiveAWorkbookThatOpens) {
  // Columns as wide as the real databases may have them.
  ASSERT_TRUE(Exec("ALTER TABLE wx_user MODIFY note MEDIUMTEXT"));
  Exec("INSERT INTO company (company_id, company_name, type) VALUES (1, '潜在客户', 4)");
  const std::string longNote(40000, 'n');
  ASSERT_TRUE(
      Exec("INSERT INTO wx_user (user_id, real_name, mobile, note, company_id, created_time, apply_method) VALUES "
           "(10, CONCAT('甲', CHAR(0xEFBFBF USING utf8mb4), '_x0041_', CHAR(1)), '13800000010', '" +
           longNote + "', 1, '2021-03-05 10:00:00', 1), (11, '乙', '13800000011', '', 1, '2021-03-05 11:00:00', 1)"));
  std::string console;
  const auto err = Run(services::FreeViewerDetail, &console);
  ASSERT_TRUE(Exec("DELETE FROM wx_user; ALTER TABLE wx_user MODIFY note VARCHAR(255) DEFAULT ''"));
  ASSERT_FALSE(err) << err.text();
  const auto sheets = OnlyMail("潜在客户回访记录", "你好，上周潜在客户回访记录见附件。");
  ASSERT_EQ(sheets.size(), 1u);
  const auto rows = sheets[0].Values();
  ASSERT_EQ(rows.size(), 3u);
  // Stored as the format escapes a literal "_x0041_"; U+FFFF and the control character replaced.
  EXPECT_EQ(rows[1][0], "甲\xEF\xBF\xBD_x005F_x0041_\xEF\xBF\xBD");
  EXPECT_EQ(rows[1][1], "13800000010");
  EXPECT_EQ(rows[1][2], std::string(32767, 'n'));
  EXPECT_EQ(rows[1][3], "2021-03-05 10:00:00");
  EXPECT_EQ(rows[2][0], "乙");
  EXPECT_EQ(ReportWorld::Get().TaskLog(),
            std::vector<std::string>{"cell cut to 32767 characters: sheet 潜在客户回访记录 row 2 column C"});
  EXPECT_TRUE(ReportWorld::Get().WorkingFiles().empty());
}

TEST_F(StatisticsTest, SundayStartsTheThreeWorkbooksTogetherAndReturnsAtOnce) {
  Exec("INSERT INTO company (company_id, company_name, type) VALUES (2, '乙公司', 1)");
  Exec("INSERT INTO wx_user (user_id, real_name, mobile, company_id) VALUES (20, '张三', '1', 2)");
  Exec(
      "INSERT INTO user_view_history (user_id, research_report_id, created_time) VALUES (20, 1, '2021-03-07 "
      "08:00:00')");
  // Every one of the three reads wx_user: while it is locked, none can have finished.
  testsupport::MariaDbSession lock(ReportWorld::Get().db());
  ASSERT_TRUE(lock.Exec("LOCK TABLES wx_user WRITE"));
  testing::internal::CaptureStdout();
  ASSERT_FALSE(services::SendEmail());
  EXPECT_EQ(platform::background::Running(), 3);
  ASSERT_TRUE(lock.Exec("UNLOCK TABLES"));
  platform::background::WaitIdle();
  const std::string console = testing::internal::GetCapturedStdout();

  auto mails = ReportWorld::Get().Mails();
  ASSERT_EQ(mails.size(), 3u) << console;
  std::set<std::string> names;
  for (const auto& m : mails) {
    names.insert(m.attachment_name);
    const auto sheets = Attached(m);
    ASSERT_FALSE(sheets.empty()) << m.attachment_name;
    if (m.attachment_name == "用户访问次数.xlsx") {
      EXPECT_EQ(sheets[0].Values()[1], (std::vector<std::string>{"张三", "乙公司", "1", "2021-03-07 08:00:00"}));
    }
    if (m.attachment_name == "研报阅读统计报表.xlsx") {
      EXPECT_EQ(sheets.size(), 6u);
    }
    if (m.attachment_name == "用户权限统计.xlsx") {
      EXPECT_EQ(sheets[0].Values()[1][0], "张三");
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"用户访问次数.xlsx", "研报阅读统计报表.xlsx", "用户权限统计.xlsx"}));
  // Saved with equal stamps under their own prefixes, each deleted after its own mail.
  EXPECT_TRUE(ReportWorld::Get().WorkingFiles().empty());
  size_t results = 0;
  for (size_t at = 0; (at = console.find("send result: true\n", at)) != std::string::npos; ++at) ++results;
  EXPECT_EQ(results, 3u) << console;
}

}  // namespace
