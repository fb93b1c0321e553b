// The status page's HTML from given task states and history, and its route over a real server on the
// real database: texts escaped, secrets scrubbed, the history shown or, when task_run cannot be
// read, shown as unavailable while the rest of the page stands.
#include "main/status_page.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "models/task_run.h"
#include "platform/secrets/secrets.h"
#include "support/manual_clock.h"
#include "support/mariadb_scratch.h"
#include "support/service_config.h"
#include "tovrel_tools/orm/db_alias.h"

namespace entry {
namespace {

using platform::cron::TaskStatus;

// The tests take the page in three layers: SpecInWords alone, StatusPageHtml on hand-built states
// with no server or database, and AddStatusPage answering real HTTP requests from a scratch
// database. The middle layer shares a fixture that registers kSecret before a test and clears it
// afterwards, so a page showing the secret in clear has failed to scrub it. Expected texts are
// matched as exact fragments of HTML, so a change of wording or tags in the page has to be made
// here too. Local times appear throughout, which is why the zone is set before a time is built or
// read.
constexpr const char* kSecret = "S3cret-Value!";
constexpr const char* kHostile = "<script>alert(1)</script>";
// Written out by hand instead of computed, so that a mistake in the page's escaping cannot hide in
// the expectation. Change it together with kHostile.
constexpr const char* kHostileEscaped = "&lt;script&gt;alert(1)&lt;/script&gt;";

// Counts matches that do not overlap, since each search resumes after the previous match: "aa"
// occurs once in "aaa". The part must not be empty, because an empty one is found again at the
// same position and the loop would not end.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Sets the three texts and leaves the other fields at their defaults, which is how these tests
// describe a task that never ran.
TaskStatus Named(std::string key, std::string name, std::string spec) {
  TaskStatus s;
  s.key = std::move(key);
  s.name = std::move(name);
  s.spec = std::move(spec);
  return s;
}

// A spec has six fields: second, minute, hour, day, month, weekday. Trailing blanks and a step of
// /1 change nothing, and weekdays 0 and 7 both mean Sunday. An hour range ends at its last firing:
// 7-23 with every minute gives 23:59, while 11-19 at minute 5 gives 19:05. Lists, weekday ranges,
// a day of the month, stepped seconds, a reversed range, minute 61 and @daily come back unchanged.
TEST(SpecInWordsTest, TheTableShapesInWordsAndAnythingElseAsWritten) {
  struct Case {
    const char* spec;
    const char* words;
  };
  for (const Case& c : {
           Case{"0 5 0 * * *", "daily at 00:05"},
           Case{"0 30 08 * * *", "daily at 08:30"},
           Case{"0 0 9 * * 1 ", "weekly on Monday at 09:00"},
           Case{"0 0 12 * * 0 ", "weekly on Sunday at 12:00"},
           Case{"0 0 12 * * 7", "weekly on Sunday at 12:00"},
           Case{"0 * * * * *", "every minute"},
           Case{"0 */1 7-23 * * * ", "every minute from 07:00 to 23:59"},
           Case{"0 30 * * * *", "hourly at :30"},
           Case{"0 5 11-19/1 * * * ", "hourly at :05 from 11:05 to 19:05"},
           Case{"0 0 11-19 * * *", "hourly at :00 from 11:00 to 19:00"},
           Case{"*/5 * * * * *", "*/5 * * * * *"},
           Case{"0 0 0 1 * *", "0 0 0 1 * *"},
           Case{"0 0 9 * * 1-5", "0 0 9 * * 1-5"},
           Case{"0 0 8,20 * * *", "0 0 8,20 * * *"},
           Case{"0 0 19-11 * * *", "0 0 19-11 * * *"},
           Case{"0 61 1 * * *", "0 61 1 * * *"},
           Case{"@daily", "@daily"},
       }) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(SpecInWords(c.spec), c.words);
  }
}

class StatusPageTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::secrets::Add(kSecret); }
  void TearDown() override { platform::secrets::ClearForTest(); }

  // The zone first: the times below are local ones.
  bool zone_ = (testsupport::UseTimeZone("Asia/Shanghai"), true);
  // Members are initialised in the order they are declared, so this and states_ must stay below
  // zone_. Above it, they would be computed in whatever zone the machine uses.
  platform::TimePoint now_ = platform::FromLocal(2026, 12, 21, 17, 0, 0);
  std::vector<TaskStatus> states_ = SampleStates();

  // One task that failed its last run, one still in progress and one that never ran.
  static std::vector<TaskStatus> SampleStates() {
    // The name differs from the key and carries angle brackets, so the heading check proves both
    // that the name is the text shown and that it is escaped.
    TaskStatus freeze = Named("companyFreeze", "company <Freeze>", "0 10 0 * * *");
    freeze.previous_run = platform::FromLocal(2026, 12, 21, 0, 10, 0);
    freeze.next_run = platform::FromLocal(2026, 12, 22, 0, 10, 0);
    freeze.runs_started = 3;
    freeze.runs_failed = 2;
    // Markup and secret sit in one error text, so a single expected string shows that escaping and
    // scrubbing work together.
    freeze.errors = {{platform::FromLocal(2026, 12, 21, 0, 10, 0),
                      std::string("provider said ") + kHostile + " for password " + kSecret}};
    freeze.running = 1;
    freeze.last_duration = std::chrono::milliseconds(2500);
    freeze.last_outcome = platform::cron::RunOutcome::kFailed;
    freeze.last_failure = platform::FromLocal(2026, 12, 21, 0, 10, 2);
    return {freeze, Named("oneMinute", "oneMinute", "0 */1 7-23 * * * ")};
  }
};

TEST_F(StatusPageTest, EveryTextEscapedAndErrorsScrubbed) {
  // std::nullopt means the history is switched off and its section is left out. That differs from
  // a PageHistory holding an error, which keeps the section and reports the failure.
  const std::string page = StatusPageHtml(states_, now_, std::nullopt);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find(std::string("provider said ") + kHostileEscaped + " for password ******"), std::string::npos)
      << page;
  // Searches the whole page, so the secret would also be caught outside the error text, such as in
  // an attribute.
  EXPECT_EQ(page.find(kSecret), std::string::npos);
  EXPECT_NE(page.find("<h2>company &lt;Freeze&gt;</h2>"), std::string::npos);
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"30\">"), std::string::npos);
  EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);
  EXPECT_NE(page.find("daily at 00:10"), std::string::npos);
  // From 17:00 on the 21st to 00:10 on the 22nd is 7 hours and 10 minutes, so this depends on now_
  // as well as on next_run.
  EXPECT_NE(page.find("2026-12-22 00:10:00 (in 7h 10m 0s)"), std::string::npos) << page;
  // The time shown is previous_run, when the run fired, not last_failure two seconds later; 2500
  // ms is printed as 2.5 s.
  EXPECT_NE(page.find("2026-12-21 00:10:00 <span class=\"failed\">failed</span> in 2.5 s"), std::string::npos) << page;
  EXPECT_NE(page.find("<dd>1</dd>"), std::string::npos);  // running now
  EXPECT_NE(page.find("3 runs, 2 failed"), std::string::npos);
  EXPECT_NE(page.find("every minute from 07:00 to 23:59"), std::string::npos);
  // Nothing reaches out of the page: no script, no link, no address but the SVG namespace's.
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("src="), std::string::npos);
  EXPECT_EQ(Occurrences(page, "http://"), 0u);
  EXPECT_EQ(page.find("Latest runs"), std::string::npos);  // history off: no part of it
}

TEST_F(StatusPageTest, HistoryBarsAndTableOrUnavailable) {
  PageHistory history;
  for (int i = 0; i < 3; ++i) {
    // Row 0 has an empty outcome and a duration of -1, the shape of a run that has not ended. Row
    // 1 failed after 1000 ms with markup and the secret in its error, and row 2 succeeded after
    // 2000 ms.
    history.per_task.push_back({.TaskKey = "companyFreeze",
                                .Host = "h<1>",
                                .FireTime = "2026-12-2" + std::to_string(1 - i) + " 00:10:00",
                                .StartTime = "2026-12-21 00:10:00.002",
                                .DurationMs = i == 0 ? -1 : 1000 * i,
                                .Outcome = i == 0   ? ""
                                           : i == 1 ? "failed"
                                                    : "ok",
                                .ErrorText = i == 1 ? std::string(kHostile) + kSecret : ""});
  }
  // Both lists hold the same three rows, hence three bars and three table rows below.
  history.latest = history.per_task;
  const std::string page = StatusPageHtml(states_, now_, history);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find(kSecret), std::string::npos);
  EXPECT_EQ(Occurrences(page, "<svg "), 1u);  // oneMinute has no runs recorded
  // The unfinished run gets a bar too, although it has no duration to draw.
  EXPECT_EQ(Occurrences(page, "<rect "), 3u);
  EXPECT_NE(page.find("fill=\"#c62828\""), std::string::npos);
  EXPECT_NE(page.find("fill=\"#2e7d32\""), std::string::npos);
  EXPECT_EQ(Occurrences(page, "<tr><td>"), 3u);
  EXPECT_NE(page.find("<td class=\"err\">" + std::string(kHostileEscaped) + "******</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>h&lt;1&gt;</td>"), std::string::npos);
  // The empty outcome of row 0 appears as this word. The surrounding brackets make it the whole
  // text of an element.
  EXPECT_NE(page.find(">unfinished<"), std::string::npos);

  // The rows stay in place when the error is set, so the missing chart below shows that an error
  // takes precedence over data already read.
  history.err = platform::Error(std::string("Error 1146: Table 'x.task_run' doesn't exist ") + kHostile + kSecret);
  const std::string down = StatusPageHtml(states_, now_, history);
  EXPECT_NE(down.find("Run history unavailable: Error 1146: Table &#39;x.task_run&#39; doesn&#39;t exist " +
                      std::string(kHostileEscaped) + "******"),
            std::string::npos)
      << down;
  EXPECT_EQ(down.find("<svg "), std::string::npos);
  EXPECT_NE(down.find("company &lt;Freeze&gt;"), std::string::npos);  // the tasks still shown
}

// The route on the real database: the runs of task_run as the page shows them, then the same page
// once the table is gone.
TEST(StatusPageRouteTest, ReadsTaskRunAndSurvivesItsLoss) {
  testsupport::UseTimeZone("Asia/Shanghai");
  testsupport::ScratchDatabase db("statuspage");
  ASSERT_TRUE(db.ok()) << db.error();
  testsupport::ApplyConfig("run_mode = test\n[test]\ntask_run_history = true\n");
  // These calls return an error that is false on success. The alias has to be registered before
  // the table is created through it, and the table must exist before the insert.
  ASSERT_FALSE(tovrel_tools::orm::RegisterDataBase("default", "mysql", db.ConnectionString("loc=Local")));
  ASSERT_FALSE(models::EnsureTaskRunTable());
  std::string rows;
  // Sixty runs are enough to reach the page's limits on bars and table rows. Hour i % 24 and
  // minute i / 24 * 20 keep the fire times distinct: run 50 fires at 02:40.
  for (int i = 0; i < 60; ++i) {
    if (!rows.empty()) rows += ", ";
    char fire_text[32];
    std::snprintf(fire_text, sizeof fire_text, "'2026-12-20 %02d:%02d:00'", i % 24, i / 24 * 20);
    const std::string fire = fire_text;
    rows += "('companyFreeze', 'companyFreeze', " + fire + ", " + fire + ", DATE_ADD(" + fire +
            ", INTERVAL 2 SECOND), '" + (i % 4 == 0 ? "failed" : "ok") + "', '" +
            (i % 4 == 0 ? std::string(kHostile) : "") + "', 'here', 1)";
  }
  // NULL end time and outcome make this an unfinished run. It accounts for the second chart and
  // for the one bar added to kPageRunsPerTask below.
  rows += ", ('oneMinute', 'oneMinute', '2026-12-20 07:00:00', '2026-12-20 07:00:00', NULL, NULL, NULL, 'here', 1)";
  ASSERT_TRUE(db.Exec(
      "INSERT INTO task_run (task_key, task_name, fire_time, start_time, end_time, outcome, error_text, host, pid) "
      "VALUES " +
      rows));

  platform::httpserver::Server server;
  const std::vector<TaskStatus> states = {Named("companyFreeze", "companyFreeze", "0 10 0 * * *"),
                                          Named("oneMinute", "oneMinute", "0 */1 7-23 * * * ")};
  // The callback holds states by reference and is called from the server's thread, so states must
  // live until that thread is joined.
  AddStatusPage(server, [&states] { return states; });
  // Port 0 lets the system pick a free port, so parallel runs do not collide; bound.value is the
  // port chosen.
  auto bound = server.Bind("127.0.0.1", 0);
  ASSERT_FALSE(bound.err) << bound.err.text();
  std::thread thread([&server] { EXPECT_FALSE(server.Run()); });
  httplib::Client client("127.0.0.1", bound.value);
  client.set_read_timeout(5);

  auto res = client.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(Occurrences(res->body, "<svg "), 2u);
  EXPECT_EQ(Occurrences(res->body, "<rect "), size_t{kPageRunsPerTask} + 1);
  EXPECT_EQ(Occurrences(res->body, "<tr><td>"), size_t{kPageLatestRuns}) << res->body;
  EXPECT_EQ(res->body.find("<script"), std::string::npos);
  EXPECT_NE(res->body.find(kHostileEscaped), std::string::npos);
  // End time minus start time, the two seconds added in the insert.
  EXPECT_NE(res->body.find("<td>2.0 s</td>"), std::string::npos);

  // The server keeps running, so the second request has to read the table again and meets its
  // loss.
  ASSERT_TRUE(db.Exec("DROP TABLE task_run"));
  auto down = client.Get("/");
  ASSERT_TRUE(down);
  // Losing the history is reported inside the page and does not turn the response into an error
  // status.
  EXPECT_EQ(down->status, 200);
  EXPECT_NE(down->body.find("Run history unavailable: Error 1146"), std::string::npos) << down->body;
  EXPECT_NE(down->body.find("<h2>oneMinute</h2>"), std::string::npos);

  // Stop makes Run return. Joining first would wait forever, and destroying a thread not yet
  // joined would end the program.
  server.Stop();
  thread.join();
}

}  // namespace
}  // namespace entry
