// The statistics tasks run by the service binary itself (`orvane-task run KEY`) against a database
// with sample rows, mailing their workbooks to the local report SMTP server.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/service_config.h"
#include "support/xlsx_reader.h"
#include "support/xlsx_report_world.h"

namespace {

using testsupport::ReportWorld;

// The database and the mail server belong to one world shared by the tests, while each test has
// its own folder, which is also where the binary runs.
class StatisticsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& world = ReportWorld::Get();
    ASSERT_TRUE(world.ok()) << world.error();
    world.Reset();
    // All three database settings use the same address; the report tables of the second schema are
    // filled below by their qualified names.
    const std::string url = world.db().ConnectionString("loc=Local");
    testsupport::WriteServiceConfig(dir_.path(), "prod", 1,
                                    "mysql_url = " + url + "\nmysql_url_rddp = " + url + "\nmysql_url_edb = " + url +
                                        "\nreport_smtp_host = " + world.smtp().address("127.0.0.1") +
                                        "\nreport_mail_user = " + ReportWorld::kReportUser +
                                        "\nreport_mail_password = \"" + ReportWorld::kReportPassword + "\"" +
                                        "\nreport_mail_to = " + ReportWorld::kRecipients + "\n");
    // A potential customer of this week, a customer's user with views of both kinds of reports.
    auto& db = world.db();
    db.Exec("INSERT INTO company (company_id, company_name, type) VALUES (1, '潜在客户', 4), (2, '乙公司', 1)");
    // The new user's creation time is relative to NOW(), because the binary runs on the real clock
    // and a fixed date would soon drop out of the week being reported. User 20 dates from 2020 and
    // so does not count as new.
    db.Exec(
        "INSERT INTO wx_user (user_id, real_name, mobile, company_id, created_time, open_id) VALUES "
        "(10, '新用户', '13800000010', 1, NOW() - INTERVAL 1 DAY, NULL), "
        "(20, '张三', '13800000020', 2, '2020-01-01 00:00:00', 'oOpen20')");
    db.Exec(
        "INSERT INTO research_report (research_report_id, research_report_name, report_variety, type) VALUES "
        "(1, '晨报', '宏观', 'day')");
    // Both views lie within the last days for the same reason, one for each user.
    db.Exec(
        "INSERT INTO user_view_history (user_id, research_report_id, created_time) VALUES "
        "(20, 1, NOW() - INTERVAL 2 DAY), (10, 1, NOW() - INTERVAL 1 HOUR)");
    // This date can be fixed: it is the view that must be recent, not the report. It also supplies
    // the "0308" expected behind the title in the workbook.
    db.Exec(
        "INSERT INTO orvane_rddp.report (id, title, classify_name_second, create_time) VALUES "
        "(7, '原油日评', '能源', '2021-03-08 07:30:00')");
    db.Exec(
        "INSERT INTO orvane_rddp.report_view_record (user_id, report_id, create_time) VALUES "
        "(20, 7, NOW() - INTERVAL 3 DAY)");
  }

  testsupport::ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORVANE_SERVICE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(argv, dir_.path(), {"SSL_CERT_FILE=" + ReportWorld::Get().ca().ca_cert.string()});
  }

  // The workbook of a received mail, by the attachment's bytes.
  std::vector<testsupport::XlsxSheet> Read(const testsupport::ReportMail& m) {
    // The same file is overwritten for each mail, which works because the sheets are returned as
    // values. Its name is the one exception in the check for leftover workbooks at the end of the
    // test.
    const auto file = dir_.path() / "received.xlsx";
    testsupport::WriteFile(file, m.attachment);
    return testsupport::ReadXlsx(file);
  }

  testsupport::TempDir dir_{"orvane-stats-run"};
};

TEST_F(StatisticsRunTest, SundayAndMondayRunsMailTheFourWorkbooks) {
  auto& smtp = ReportWorld::Get().smtp();
  // The mail server is shared, so messages recorded before this test are counted and skipped.
  const size_t before = smtp.Record()["messages"].size();

  const auto sunday = Run({"run", "sendEmail"});
  ASSERT_EQ(sunday.exit_status, 0) << sunday.out << sunday.err;
  EXPECT_NE(sunday.out.find("日度点评 rddp\n"), std::string::npos) << sunday.out;
  auto mails = testsupport::ReportMails(smtp.Record(), before);
  ASSERT_EQ(mails.size(), 3u) << sunday.out;

  const auto monday = Run({"run", "freeViewerDetail"});
  ASSERT_EQ(monday.exit_status, 0) << monday.out << monday.err;
  EXPECT_TRUE(monday.out.ends_with("start send email\nend send email\n")) << monday.out;
  // Reads again from the same starting point, so the total is the three Sunday mails plus one from
  // the Monday task. Neither task checks the weekday when run by key.
  mails = testsupport::ReportMails(smtp.Record(), before);
  ASSERT_EQ(mails.size(), 4u);

  std::map<std::string, std::vector<testsupport::XlsxSheet>> books;
  for (const auto& m : mails) {
    EXPECT_EQ(m.rcpt_tos, (std::vector<std::string>{"a@example.com", "b@example.com"}));
    // Stored by attachment name: four entries from four mails mean that no two workbooks share a
    // name.
    books[m.attachment_name] = Read(m);
  }
  ASSERT_EQ(books.size(), 4u);
  const auto& times = books["用户访问次数.xlsx"];
  // Looking up a missing name in the map creates an empty entry, so a wrongly named workbook fails
  // here on its sheet count and is not read out of bounds.
  ASSERT_EQ(times.size(), 1u);
  // The header row is text throughout; in both user rows the third cell is of another kind, a
  // number, so the count was not written as text.
  EXPECT_EQ(times[0].Kinds(), (std::vector<std::string>{"ssss", "ssns", "ssns"}));
  const auto& detail = books["研报阅读统计报表.xlsx"];
  ASSERT_EQ(detail.size(), 6u);
  EXPECT_EQ(detail[0].rows.size(), 2u);
  ASSERT_EQ(detail[5].rows.size(), 2u);
  // The title is followed by month and day of the report's creation, 2021-03-08 giving (0308). It
  // stands on the sixth sheet, below the header.
  EXPECT_EQ(detail[5].rows[1][3].value, "原油日评(0308)");
  const auto& users = books["用户权限统计.xlsx"];
  ASSERT_EQ(users.size(), 1u);
  // Row 0 is the header, so this is the first user listed, the customer's user with views of both
  // kinds.
  EXPECT_EQ(users[0].Values()[1], (std::vector<std::string>{"张三", "乙公司", "13800000020", "是", "是"}));
  const auto& viewers = books["潜在客户回访记录.xlsx"];
  ASSERT_EQ(viewers.size(), 1u);
  // The header and one person: only the user of the potential customer belongs here, although user
  // 20 has views too.
  ASSERT_EQ(viewers[0].rows.size(), 2u);
  EXPECT_EQ(viewers[0].rows[1][0].value, "新用户");
  // Every workbook went with its mail.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "received.xlsx" || !name.ends_with(".xlsx")) << name;
  }
}

TEST_F(StatisticsRunTest, TheScheduleListsTheSundayAndMondayRows) {
  // 2021-03-06 is a Saturday. From midnight, Sunday noon is 1d 12h away and Monday 09:00 is 2d 9h
  // away, which ties weekday 0 to Sunday and 1 to Monday.
  const auto r = Run({"schedule", "--from", "2021-03-06 00:00:00", "--count", "1"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The rows follow the header that names the time zone and the columns.
  EXPECT_NE(r.out.find("  next run times (local time)\ttime left\n"
                       "sendEmail\tsendEmail\t\"0 0 12 * * 0 \"\n  2021-03-07 12:00:00\tin 1d 12h 0m 0s\n"
                       "freeViewerDetail\tfreeViewerDetail\t\"0 0 9 * * 1 \"\n  2021-03-08 09:00:00\tin 2d 9h 0m 0s\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
