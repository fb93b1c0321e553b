// The status routes: their content from given task states over a real server and client, and the
// service binary answering them only when `status_http` switches them on.
#include "main/status_http.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/cron/scheduler.h"
#include "platform/secrets/secrets.h"
#include "platform/text/text.h"
#include "platform/time/clock.h"
#include "services/task/task.h"
#include "support/child_process.h"
#include "support/metrics_parser.h"
#include "support/process.h"
#include "support/service_config.h"

namespace entry {
namespace {

using nlohmann::json;
using platform::cron::TaskStatus;

// Checks the JSON status page and the metrics page at three levels: built directly from task
// states, served by an in-process server to a real client, and served by the service binary under
// its configuration switch. `SampleStates` feeds the first two, and the expected pages are its
// numbers written out by hand. Times are Unix seconds, shown in local time on the status page, so
// TZ has to be set before a page is built. TZ and the registered secrets belong to the whole
// process; the fixture sets both up and clears the secrets afterwards.
platform::TimePoint Unix(int64_t seconds) { return platform::TimePoint(std::chrono::seconds(seconds)); }

// Registered as a secret and also planted in a task's error text, so that a page still containing
// it shows that scrubbing did not happen.
constexpr const char* kSecret = "S3cret-Value!";

// Two tasks: one that has run, failed once and succeeded since; one that never ran, has no next run
// and a key that needs escaping in a label.
std::vector<TaskStatus> SampleStates() {
  // The times fit the daily spec: 1797783000 - 1797696600 = 86400, one day, and the error lies one
  // day before the previous run. The histogram counts are cumulative over ten bounds: 1 run up to
  // 1 s, 2 up to 5 s, 3 up to 300 s. The last bound, 3600 s, still has 3 while `count` is 4, so
  // one run took longer than an hour and appears only under +Inf.
  return {
      TaskStatus{.key = "companyFreeze",
                 .name = "companyFreeze",
                 .spec = "0 10 0 * * *",
                 .previous_run = Unix(1797696600),  // 2026-12-20 00:10:00 in Shanghai
                 .next_run = Unix(1797783000),
                 .runs_started = 3,
                 .runs_failed = 1,
                 .errors = {{Unix(1797610200), std::string("Error 1045: denied, password ") + kSecret}},
                 .last_success = Unix(1797696602),
                 .skipped = {{"claimed elsewhere", 2}},
                 .running = 1,
                 .last_duration = std::chrono::duration<double>(2.5),
                 .last_outcome = platform::cron::RunOutcome::kSucceeded,
                 .last_failure = Unix(1797610203),
                 .durations = {.counts = {0, 0, 1, 2, 2, 2, 2, 3, 3, 3}, .count = 4, .sum_seconds = 4203.25}},
      TaskStatus{.key = "we\"ird\\key",
                 .name = "odd",
                 .spec = "0 0 12 * * 0 ",
                 .previous_run = std::nullopt,
                 .next_run = std::nullopt,
                 .runs_started = 0,
                 .runs_failed = 0,
                 .errors = {},
                 .last_success = std::nullopt},
  };
}

class StatusRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done before the server thread exists, because changing the environment while another thread
    // reads it is not thread-safe. `tzset` makes the C library take up the new zone.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    platform::secrets::Add(kSecret);
    // A password that is also part of ordinary names (the test database's is): only texts that can
    // carry a secret are scrubbed, not the metric names.
    platform::secrets::Add("orvane");
    AddStatusRoutes(server_, [] { return SampleStates(); });
    // Port 0 takes a free port, and `bound.value` is the one chosen. Binding on this thread,
    // before `Run` starts on the other, makes the number known in time for the client.
    auto bound = server_.Bind("127.0.0.1", 0);
    ASSERT_FALSE(bound.err) << bound.err.text();
    // `Run` holds its thread until `Stop`, and its result converts to true on an error, so false
    // is the good end.
    thread_ = std::thread([this] { EXPECT_FALSE(server_.Run()); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", bound.value);
    client_->set_read_timeout(2);
  }
  void TearDown() override {
    // `Stop` has to come before `join`: the thread is inside `Run` and would otherwise never
    // finish.
    server_.Stop();
    thread_.join();
    // The list of secrets is shared by the process. Left in place, "orvane" would be scrubbed from
    // texts in later tests; after the join no request can still be using the list.
    platform::secrets::ClearForTest();
  }

  platform::httpserver::Server server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(StatusRoutesTest, StatusListsEveryTask) {
  auto res = client_->Get("/status");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  // Searches the raw body and not just the error field, so a leak anywhere on the page is caught.
  EXPECT_EQ(res->body.find(kSecret), std::string::npos);
  const json body = json::parse(res->body);
  // Compared as parsed JSON, so spacing and the order of members don't matter, but a missing or
  // extra member does. Times carry the zone's offset: 1797696600 is 2026-12-19 16:10 UTC and so
  // 2026-12-20T00:10:00+08:00. A time, duration or outcome that the task doesn't have is null, not
  // left out.
  json expected = json::parse(R"({"version": "", "started": "", "zone": "Asia/Shanghai", "tasks": [
    {"key": "companyFreeze", "name": "companyFreeze", "spec": "0 10 0 * * *",
     "previous_run": "2026-12-20T00:10:00+08:00", "next_run": "2026-12-21T00:10:00+08:00",
     "runs_started": 3, "runs_failed": 1, "running": 1, "last_duration_seconds": 2.5,
     "last_outcome": "succeeded",
     "errors": [{"time": "2026-12-19T00:10:00+08:00", "text": "Error 1045: denied, password ******"}]},
    {"key": "we\"ird\\key", "name": "odd", "spec": "0 0 12 * * 0 ",
     "previous_run": null, "next_run": null, "runs_started": 0, "runs_failed": 0, "running": 0,
     "last_duration_seconds": null, "last_outcome": null, "errors": []}]})");
  // The version depends on the build and the start time on the process, so both are filled in here
  // and stay empty in the literal.
  expected["version"] = ORVANE_VERSION;
  expected["started"] = platform::FormatDateTimeWithOffset(platform::ProcessStartTime());
  EXPECT_EQ(body, expected) << body.dump(2);
  // The expected start time came from the same formatter as the page, so equality alone would not
  // notice a wrong format. The length pins the shape: 25 characters, offset included.
  EXPECT_EQ(std::string(body.at("started")).size(), std::string("2026-12-21T00:05:00+08:00").size()) << body.dump();
}

// The families served before the run details came, byte for byte and first; then the new ones.
TEST_F(StatusRoutesTest, MetricsInTheTextFormat) {
  auto res = client_->Get("/metrics");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  // The counters have a line for each task, 0 included. The two timestamp gauges have one only
  // where the state holds a time, so the second task, with neither a success nor a next run, is
  // absent from them.
  const std::string earlier =
      "# HELP orvane_task_runs_total Runs started since the process started.\n"
      "# TYPE orvane_task_runs_total counter\n"
      "orvane_task_runs_total{task=\"companyFreeze\"} 3\n"
      "orvane_task_runs_total{task=\"we\\\"ird\\\\key\"} 0\n"
      "# HELP orvane_task_failures_total Runs that returned an error since the process started.\n"
      "# TYPE orvane_task_failures_total counter\n"
      "orvane_task_failures_total{task=\"companyFreeze\"} 1\n"
      "orvane_task_failures_total{task=\"we\\\"ird\\\\key\"} 0\n"
      "# HELP orvane_task_last_success_timestamp_seconds When the last run without an error ended (Unix time).\n"
      "# TYPE orvane_task_last_success_timestamp_seconds gauge\n"
      "orvane_task_last_success_timestamp_seconds{task=\"companyFreeze\"} 1797696602\n"
      "# HELP orvane_task_next_run_timestamp_seconds When the task runs next (Unix time).\n"
      "# TYPE orvane_task_next_run_timestamp_seconds gauge\n"
      "orvane_task_next_run_timestamp_seconds{task=\"companyFreeze\"} 1797783000\n";
  // The label as it stands on the page: the key's quote and backslash each get a backslash in
  // front, and the C++ literal escapes those once more.
  const std::string odd = "task=\"we\\\"ird\\\\key\"";
  // Each task gets a line for each of the three skip reasons, though the state names only "claimed
  // elsewhere"; the others are written as 0. The ten bucket lines repeat the state's counts and
  // +Inf repeats `count`, here 4. The last duration and the last failure are left out for the task
  // that never ran. The literal stops before the process start time, whose value differs from run
  // to run and is checked on its own below.
  const std::string added =
      "# HELP orvane_task_skipped_total Fire times not run since the process started, by reason.\n"
      "# TYPE orvane_task_skipped_total counter\n"
      "orvane_task_skipped_total{task=\"companyFreeze\",reason=\"overlap\"} 0\n"
      "orvane_task_skipped_total{task=\"companyFreeze\",reason=\"claimed elsewhere\"} 2\n"
      "orvane_task_skipped_total{task=\"companyFreeze\",reason=\"claim failed\"} 0\n"
      "orvane_task_skipped_total{" +
      odd +
      ",reason=\"overlap\"} 0\n"
      "orvane_task_skipped_total{" +
      odd +
      ",reason=\"claimed elsewhere\"} 0\n"
      "orvane_task_skipped_total{" +
      odd +
      ",reason=\"claim failed\"} 0\n"
      "# HELP orvane_task_running Runs whose function is executing now.\n"
      "# TYPE orvane_task_running gauge\n"
      "orvane_task_running{task=\"companyFreeze\"} 1\n"
      "orvane_task_running{" +
      odd +
      "} 0\n"
      "# HELP orvane_task_last_run_duration_seconds How long the last run that ended took.\n"
      "# TYPE orvane_task_last_run_duration_seconds gauge\n"
      "orvane_task_last_run_duration_seconds{task=\"companyFreeze\"} 2.5\n"
      "# HELP orvane_task_run_duration_seconds How long the runs since the process started took, claims that "
      "failed not.\n"
      "# TYPE orvane_task_run_duration_seconds histogram\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"0.1\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"0.5\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"1\"} 1\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"5\"} 2\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"10\"} 2\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"30\"} 2\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"60\"} 2\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"300\"} 3\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"900\"} 3\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"3600\"} 3\n"
      "orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"+Inf\"} 4\n"
      "orvane_task_run_duration_seconds_sum{task=\"companyFreeze\"} 4203.25\n"
      "orvane_task_run_duration_seconds_count{task=\"companyFreeze\"} 4\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"0.1\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"0.5\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"1\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"5\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"10\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"30\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"60\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"300\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"900\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"3600\"} 0\n"
      "orvane_task_run_duration_seconds_bucket{" +
      odd +
      ",le=\"+Inf\"} 0\n"
      "orvane_task_run_duration_seconds_sum{" +
      odd +
      "} 0\n"
      "orvane_task_run_duration_seconds_count{" +
      odd +
      "} 0\n"
      "# HELP orvane_task_last_failure_timestamp_seconds When the last failed run ended (Unix time).\n"
      "# TYPE orvane_task_last_failure_timestamp_seconds gauge\n"
      "orvane_task_last_failure_timestamp_seconds{task=\"companyFreeze\"} 1797610203\n"
      "# HELP orvane_task_alert_mails_failed_total Alert mails the mail server did not take since the process "
      "started.\n"
      "# TYPE orvane_task_alert_mails_failed_total counter\n"
      "orvane_task_alert_mails_failed_total 0\n"
      "# HELP orvane_task_build_info The version of the running build; always 1.\n"
      "# TYPE orvane_task_build_info gauge\n"
      "orvane_task_build_info{version=\"" ORVANE_VERSION
      "\"} 1\n"
      "# HELP process_start_time_seconds Start time of the process since unix epoch in seconds.\n"
      "# TYPE process_start_time_seconds gauge\n"
      "process_start_time_seconds ";
  EXPECT_EQ(res->body.substr(0, earlier.size()), earlier);
  EXPECT_EQ(res->body.substr(earlier.size(), added.size()), added);
  // What is left after both literals should be the start time and a newline. `min` keeps the
  // position inside the body, since `substr` throws when it starts past the end.
  const std::string start = res->body.substr(std::min(res->body.size(), earlier.size() + added.size()));
  const auto started = std::chrono::duration<double>(platform::ProcessStartTime().time_since_epoch()).count();
  // `stod` throws on an empty string, so "0" stands in and the comparison fails with a message
  // instead. The tolerance of a millisecond allows for the rounding of a number printed as decimal
  // text.
  EXPECT_NEAR(std::stod(start.empty() ? "0" : start), started, 1e-3) << start;
  // The text format requires the last line to end with a line feed too.
  EXPECT_TRUE(start.ends_with("\n")) << start;
}

// What a scraper reads of the page: the real parser takes it, every family has HELP and TYPE, the
// histograms are consistent, and the samples hold the states' numbers.
TEST_F(StatusRoutesTest, MetricsReadByARealParser) {
  auto res = client_->Get("/metrics");
  ASSERT_TRUE(res);
  const auto parsed = testsupport::ParseMetrics(res->body);
  ASSERT_TRUE(parsed.ok) << parsed.error << res->body;
  // The parser names a counter's family without its "_total".
  std::map<std::string, std::string> types;
  // Collected into one map so that a single comparison catches missing families, unexpected ones
  // and wrong types.
  for (const auto& [name, family] : parsed.families.items()) types[name] = family.at("type");
  EXPECT_EQ(types, (std::map<std::string, std::string>{
                       {"orvane_task_runs", "counter"},
                       {"orvane_task_failures", "counter"},
                       {"orvane_task_last_success_timestamp_seconds", "gauge"},
                       {"orvane_task_next_run_timestamp_seconds", "gauge"},
                       {"orvane_task_skipped", "counter"},
                       {"orvane_task_running", "gauge"},
                       {"orvane_task_last_run_duration_seconds", "gauge"},
                       {"orvane_task_run_duration_seconds", "histogram"},
                       {"orvane_task_last_failure_timestamp_seconds", "gauge"},
                       {"orvane_task_alert_mails_failed", "counter"},
                       {"orvane_task_build_info", "gauge"},
                       {"process_start_time_seconds", "gauge"},
                   }));
  const json freeze = {{"task", "companyFreeze"}};
  // Labels are given as the plain key, without the page's escapes: a match shows that the escaping
  // can be undone to the original.
  const json odd = {{"task", "we\"ird\\key"}};
  const std::string h = "orvane_task_run_duration_seconds";
  // `Value` takes the family, then the sample, then the labels. Buckets are cumulative, so "5"
  // gives 2: the run of at most 1 s and the one between 1 s and 5 s.
  EXPECT_EQ(parsed.Value(h, h + "_bucket", {{"task", "companyFreeze"}, {"le", "5"}}), 2);
  EXPECT_EQ(parsed.Value(h, h + "_bucket", {{"task", "companyFreeze"}, {"le", "+Inf"}}), 4);
  EXPECT_EQ(parsed.Value(h, h + "_sum", freeze), 4203.25);
  EXPECT_EQ(parsed.Value(h, h + "_count", odd), 0);
  EXPECT_EQ(parsed.Value("orvane_task_running", "orvane_task_running", freeze), 1);
  EXPECT_EQ(
      parsed.Value("orvane_task_last_failure_timestamp_seconds", "orvane_task_last_failure_timestamp_seconds", freeze),
      1797610203);
  // Here the two names differ: the family has lost its "_total", the sample keeps it.
  EXPECT_EQ(parsed.Value("orvane_task_skipped", "orvane_task_skipped_total",
                         {{"task", "we\"ird\\key"}, {"reason", "claim failed"}}),
            0);
  EXPECT_EQ(parsed.Value("orvane_task_build_info", "orvane_task_build_info", {{"version", ORVANE_VERSION}}), 1);
  // This counter belongs to no task and has no labels. An explicit empty object is needed, as a
  // default `json` would be null.
  EXPECT_EQ(parsed.Value("orvane_task_alert_mails_failed", "orvane_task_alert_mails_failed_total", json::object()), 0);
}

// The reader is strict where a scraper would go wrong: each page here is the served one with one fault.
TEST(MetricsParserTest, RefusesAPageWithAFault) {
  // Built without a server and with a fixed version, so that the replacements below can quote the
  // exact text.
  const std::string good =
      MetricsText(SampleStates(), {.version = "1.2.3", .started = Unix(1797600000), .zone = "Asia/Shanghai"});
  // The unchanged page has to be accepted first; otherwise the refusals below would prove nothing
  // about the faults.
  ASSERT_TRUE(testsupport::ParseMetrics(good).ok) << testsupport::ParseMetrics(good).error;
  // Works on a copy of the good page and changes the first occurrence only. If the text to replace
  // is no longer there, the check fails by name; without it the page would stay whole and the case
  // would test no fault.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string page = good;
    const size_t at = page.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? page : page.replace(at, from.size(), to);
  };
  struct Case {
    const char* fault;
    std::string page;
  };
  // The changed bucket is companyFreeze's, the first on the page: the counts then go 2 at 60 s, 1
  // at 300 s and 3 at 900 s, which a cumulative series can't do. In the last case the `_count`
  // line still says 4, with no +Inf bucket to match it.
  const std::vector<Case> cases = {
      {"a label list not closed",
       replaced("orvane_task_running{task=\"companyFreeze\"} 1", "orvane_task_running{task=\"companyFreeze\" 1")},
      {"a value that is no number",
       replaced("orvane_task_build_info{version=\"1.2.3\"} 1", "orvane_task_build_info{version=\"1.2.3\"} one")},
      {"no TYPE line", replaced("# TYPE orvane_task_running gauge\n", "")},
      {"buckets not cumulative", replaced("le=\"300\"} 3", "le=\"300\"} 1")},
      {"no +Inf bucket",
       replaced("orvane_task_run_duration_seconds_bucket{task=\"companyFreeze\",le=\"+Inf\"} 4\n", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const auto parsed = testsupport::ParseMetrics(c.page);
    EXPECT_FALSE(parsed.ok);
    EXPECT_FALSE(parsed.error.empty());
  }
}

TEST_F(StatusRoutesTest, OnlyGetOfTheExactPaths) {
  // Near misses: a trailing slash, a longer name, a path below a route, and the root. A route that
  // matched by prefix would answer some of them.
  for (const char* path : {"/status/", "/statusx", "/metrics/x", "/"}) {
    SCOPED_TRACE(path);
    auto res = client_->Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
  }
  // A known path with another method is 404 as well, not 405.
  auto post = client_->Post("/status", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 404);
  // HEAD is the exception: it is answered with 200, as GET is.
  auto head = client_->Head("/metrics");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
}

// Error texts as peers make them: a stray byte that is not UTF-8, and 10 MB of provider message. The
// page is still valid JSON, the bad byte shown as U+FFFD, the long text cut with its size after it.
TEST(StatusJsonTest, ErrorTextsThatAreNotUtf8OrHugeStillMakeThePage) {
  // This test has no fixture, so it sets the zone for itself.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  // 10 << 20 is 10485760 bytes, the size that the shortened text has to state below.
  const std::string huge = std::string(10 << 20, 'm');
  const std::vector<TaskStatus> states = {
      TaskStatus{.key = "getLzProductList",
                 .name = "getLzProductList",
                 .spec = "0 0 11-19/1 * * * ",
                 .previous_run = Unix(1797613800),
                 .next_run = Unix(1797617400),
                 .runs_started = 2,
                 .runs_failed = 2,
                 .errors = {{Unix(1797610200), "{\"code\":\"0\",\"msg\":\"bad \xff byte\"}"}, {Unix(1797613800), huge}},
                 .last_success = std::nullopt}};
  const auto page = StatusJson(states);
  ASSERT_FALSE(page.err) << page.err.text();
  // The limit of 65536 bytes is for the whole page, against a single error text of 10485760.
  EXPECT_LT(page.value.size(), size_t{64} << 10);
  // The parser throws on malformed JSON and on bytes that aren't UTF-8, so getting past this line
  // already shows that the stray byte was dealt with.
  const json body = json::parse(page.value);
  const json& errors = body.at("tasks").at(0).at("errors");
  // EF BF BD is U+FFFD in UTF-8. The space after the last escape is needed: a hex escape takes in
  // all hex digits that follow, and the "b" of "byte" is one.
  EXPECT_EQ(errors.at(0).at("text"), "{\"code\":\"0\",\"msg\":\"bad \xEF\xBF\xBD byte\"}");
  const std::string cut = errors.at(1).at("text");
  EXPECT_EQ(cut.rfind("mmmm", 0), 0u);
  // On failure only the last 40 bytes are printed, where the size should stand.
  EXPECT_NE(cut.find("… (10485760 bytes)"), std::string::npos) << cut.substr(cut.size() - 40);
}

// Every switch of the run-mode section takes true or false (any letter case), 1 or 0, or nothing;
// anything else stops the start with status 2 and a line naming the key and the value.
TEST(StatusServiceTest, ASwitchWithAnotherValueIsRefusedAtStartUp) {
  testsupport::ScratchDatabase db("switch");
  testsupport::TempDir dir("orvane-switch");
  // The last line has its key in capitals: the key is recognised all the same, and the message
  // names it in small letters.
  for (const char* line :
       {"status_http = maybe", "status_http = on", "task_run_history = yes", "TASK_RUN_HISTORY = 2"}) {
    SCOPED_TRACE(line);
    testsupport::WriteServiceConfig(dir.path(), "prod", 0, testsupport::ServiceDatabaseLines(db) + line + "\n");
    testsupport::ChildProcess child({ORVANE_SERVICE_BINARY}, dir.path(), {"TZ=Asia/Shanghai"});
    // A service that accepted the value would go on running, so the bounded wait turns that into a
    // failure and not a hang.
    EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 2) << child.Out() << child.Err();
    // The key is the text before the first space and the value the text after the last.
    // "TASK_RUN_HISTORY = 2" gives "task_run_history" and "2", so the message must read:
    // task_run_history wants true or false, not "2".
    const std::string key = platform::AsciiLower(std::string_view(line).substr(0, std::string_view(line).find(' ')));
    const std::string value(std::string_view(line).substr(std::string_view(line).rfind(' ') + 1));
    EXPECT_NE(child.Err().find(key + " wants true or false, not \"" + value + "\""), std::string::npos) << child.Err();
  }
}

// The service itself: every task of its table once `Task` has run; nothing with the switch off.
TEST(StatusServiceTest, TheSwitchDecides) {
  testsupport::ScratchDatabase db("status");
  testsupport::TempDir dir("orvane-status");
  struct Case {
    const char* lines;
    int status;
  };
  // A switch left out counts as off, just like false.
  for (const Case& c : {Case{"status_http = true\n", 200}, Case{"", 404}, Case{"status_http = false\n", 404}}) {
    SCOPED_TRACE(c.lines);
    testsupport::WriteServiceConfig(dir.path(), "prod", 0, testsupport::ServiceDatabaseLines(db) + c.lines);
    testsupport::ChildProcess child({ORVANE_SERVICE_BINARY}, dir.path(), {"TZ=Asia/Shanghai"});
    // The task thread has to be done before the pages are asked for, since each task is expected
    // to have its next run by then.
    ASSERT_TRUE(child.WaitForOutput("task end")) << child.Out() << child.Err();
    const int port = testsupport::ServicePort(child);
    ASSERT_NE(port, 0) << child.Out() << child.Err();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(2);
    auto status = client.Get("/status");
    auto metrics = client.Get("/metrics");
    ASSERT_TRUE(status);
    ASSERT_TRUE(metrics);
    EXPECT_EQ(status->status, c.status);
    EXPECT_EQ(metrics->status, c.status);
    // With the switch off both routes are 404 and there is no page to read.
    if (c.status != 200) continue;
    const json tasks = json::parse(status->body).at("tasks");
    std::map<std::string, std::string> names;  // key -> name, as served
    for (const auto& t : tasks) {
      // Once scheduled, each task has a next run; null would mean an entry that is listed but
      // won't fire.
      EXPECT_FALSE(t.at("next_run").is_null()) << t.dump();
      names[t.at("key")] = t.at("name");
    }
    // Both sides are maps sorted by key, so the order of the table and of the page doesn't matter,
    // while a task missing from either side does. The names come from the service's own table, so
    // a new task needs no change here.
    std::map<std::string, std::string> table;
    for (const auto& row : services::task::TaskTable()) table[row.key] = row.name;
    EXPECT_EQ(names, table);
    // The space at the end of the searched text means that a value follows the label; the time
    // itself depends on when the test runs.
    EXPECT_NE(metrics->body.find("orvane_task_next_run_timestamp_seconds{task=\"companyFreeze\"} "), std::string::npos)
        << metrics->body;
    const auto parsed = testsupport::ParseMetrics(metrics->body);
    EXPECT_TRUE(parsed.ok) << parsed.error << metrics->body;
    EXPECT_EQ(parsed.Value("orvane_task_build_info", "orvane_task_build_info", {{"version", ORVANE_VERSION}}), 1);
    const json page = json::parse(status->body);
    EXPECT_EQ(page.at("version"), ORVANE_VERSION);
    // The zone is the TZ value given to the child, not that of the test process.
    EXPECT_EQ(page.at("zone"), "Asia/Shanghai");
  }
}

}  // namespace
}  // namespace entry
