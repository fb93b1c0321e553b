// The status page in a real browser: the service started with the page and the run history on, a
// history holding failed runs whose error quotes markup, and headless Chromium loading the page.
// The DOM it builds holds every task of the table and the markup as text, never as an element, and
// its screenshot is a PNG (STATUS_PAGE_SCREENSHOT, when set, names a file to copy it to).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "services/task/task.h"
#include "support/child_process.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/service_config.h"

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kHostile = "<script>alert(1)</script>";

// A text as the DOM serialiser writes it inside an element.
std::string AsDomText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Twelve runs of every task of the table over the last hours, some failed: one error quoting the
// provider's markup, one as the database words it. Times in the service's zone (UTC+8, no summer time),
// whatever the database server's own is.
std::string HistoryRows() {
  std::string rows;
  const auto& table = services::task::TaskTable();
  for (size_t t = 0; t < table.size(); ++t) {
    for (int j = 0; j < 12; ++j) {
      const std::string fire =
          "DATE_SUB(TIMESTAMP(DATE_FORMAT(UTC_TIMESTAMP() + INTERVAL 8 HOUR, '%Y-%m-%d %H:%i:00')), INTERVAL " +
          std::to_string(j * 60 + static_cast<int>(t) * 4 + 1) + " MINUTE)";
      const int ms = 150 + static_cast<int>((t * 7 + j * 13) % 40) * 90;
      const bool failed = (j + t) % 5 == 0;
      const std::string error = !failed ? ""
                                : j % 2 ? "provider answered " + std::string(kHostile)
                                        : "Error 1146: Table ''orvane.company'' doesn''t exist";
      if (!rows.empty()) rows += ",\n";
      rows += "('" + std::string(table[t].key) + "', '" + table[t].name + "', " + fire + ", DATE_ADD(" + fire +
              ", INTERVAL 2000 MICROSECOND), DATE_ADD(" + fire + ", INTERVAL " + std::to_string(ms * 1000 + 2000) +
              " MICROSECOND), '" + (failed ? "failed" : "ok") + "', '" + error + "', 'ops-1', 4242)";
    }
  }
  return "INSERT INTO task_run (task_key, task_name, fire_time, start_time, end_time, outcome, error_text, host, "
         "pid) VALUES " +
         rows;
}

TEST(StatusPageBrowserTest, ChromiumShowsEveryTaskAndTheErrorMarkupAsText) {
  ASSERT_TRUE(std::filesystem::exists(kChromium)) << kChromium << " is missing: scripts/install.sh installs it";
  testsupport::ScratchDatabase db("statusbrowser");
  ASSERT_TRUE(db.ok()) << db.error();
  testsupport::TempDir dir("orvane-status-browser");
  testsupport::WriteServiceConfig(
      dir.path(), "prod", 0, testsupport::ServiceDatabaseLines(db) + "status_http = true\ntask_run_history = true\n");
  testsupport::ChildProcess service({ORVANE_SERVICE_BINARY}, dir.path(), {"TZ=Asia/Shanghai"});
  ASSERT_TRUE(service.WaitForOutput("task end")) << service.Out() << service.Err();
  const int port = testsupport::ServicePort(service);
  ASSERT_NE(port, 0) << service.Out() << service.Err();
  ASSERT_TRUE(db.Exec(HistoryRows()));

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  const std::vector<std::string> browser = {kChromium,        "--headless=new",
                                            "--no-sandbox",   "--disable-gpu",
                                            "--no-first-run", "--user-data-dir=" + (dir.path() / "profile").string()};
  const std::vector<std::string> env = {"HOME=" + dir.path().string()};

  auto dumpArgs = browser;
  dumpArgs.insert(dumpArgs.end(), {"--dump-dom", url});
  testsupport::ChildProcess dump(dumpArgs, dir.path(), env);
  ASSERT_EQ(dump.Wait(std::chrono::seconds(60)), 0) << dump.Err();
  const std::string dom = dump.Out();
  for (const auto& row : services::task::TaskTable()) {
    SCOPED_TRACE(row.key);
    EXPECT_NE(dom.find("<div class=\"key\">" + AsDomText(row.key) + "</div>"), std::string::npos) << dom;
  }
  EXPECT_NE(dom.find("provider answered " + AsDomText(kHostile)), std::string::npos) << dom;
  EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<svg "), std::string::npos);
  EXPECT_NE(dom.find("Latest runs"), std::string::npos);

  const auto shot = dir.path() / "status-page.png";
  auto shotArgs = browser;
  shotArgs.insert(shotArgs.end(),
                  {"--screenshot=" + shot.string(), "--window-size=1200,1600", "--hide-scrollbars", url});
  testsupport::ChildProcess screenshot(shotArgs, dir.path(), env);
  ASSERT_EQ(screenshot.Wait(std::chrono::seconds(60)), 0) << screenshot.Err();
  const std::string png = testsupport::ReadFile(shot);
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  if (const char* copy = std::getenv("STATUS_PAGE_SCREENSHOT"); copy != nullptr && *copy != '\0') {
    std::filesystem::copy_file(shot, copy, std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_TRUE(service.Running());
}

}  // namespace
