// With run history on, a fire time whose claim cannot be made because the database is down: the run
// is a failed run for /status and /metrics, with the database's error, and the operator gets one
// alert mail naming the task, the fire time and the error.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "main/run_history.h"
#include "main/status_http.h"
#include "platform/background/background.h"
#include "platform/cron/scheduler.h"
#include "platform/time/clock.h"
#include "support/manual_clock.h"
#include "support/mariadb_private_server.h"
#include "support/process.h"
#include "support/service_config.h"
#include "support/smtp_test_server.h"
#include "support/test_ca.h"
#include "tovrel_tools/orm/db_alias.h"
#include "utils/file_log.h"

namespace entry {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kMailUser = "alert@example.com";
constexpr const char* kMailPassword = "qwertyuiopasdfgh";

// Made before the test's locals, so it goes after them: the server is stopped and its folder removed
// however the test ends.
testsupport::PrivateMariaDb& privateServer() {
  static testsupport::PrivateMariaDb s;
  return s;
}

// The order of the steps matters: UseRunHistory needs the database up to make its table, the
// server is stopped only then, and the clock is moved to one fire time whose claim must fail. The
// same failure is then read in three places, /status, /metrics and the mail, and the server is
// started again so that the scratch database can be dropped.
TEST(ClaimFailureTest, ADatabaseDownAtAFireTimeIsAFailedRunAndOneAlert) {
  testsupport::UseTimeZone("Asia/Shanghai");
  testsupport::PrivateMariaDb& server = privateServer();
  ASSERT_TRUE(server.ok()) << server.server().error;
  testsupport::TempDir dir("orvane-claim");
  std::filesystem::current_path(dir.path());
  utils::InitFileLog();
  auto db = std::make_unique<testsupport::ScratchDatabase>("claim", "", server.server());
  ASSERT_TRUE(db->ok()) << db->error();

  const auto ca = testsupport::MakeTestCa(dir.path() / "ca");
  // The alert is sent from this process, so the test CA has to be in its own environment before
  // the mail goes out.
  setenv("SSL_CERT_FILE", ca.ca_cert.c_str(), 1);
  testsupport::SmtpServerOptions options;
  options.auth = "PLAIN,LOGIN";
  options.user = kMailUser;
  options.password = kMailPassword;
  testsupport::SmtpTestServer smtp(dir.path() / "smtp", ca, options);
  testsupport::ApplyConfig(std::string("run_mode = test\n[test]\ntask_run_history = true\n") +
                           "alert_smtp_host = " + smtp.address() + "\nalert_mail_user = " + kMailUser +
                           "\nalert_mail_password = " + kMailPassword + "\nalert_mail_to = ops@example.com\n");
  ASSERT_FALSE(tovrel_tools::orm::RegisterDataBase("default", "mysql", db->ConnectionString("loc=Local")));

  const platform::TimePoint start = platform::FromLocal(2031, 3, 9, 10, 0, 0);
  auto clock = std::make_shared<testsupport::ManualClock>(start);
  platform::cron::Scheduler scheduler(clock);
  UseRunHistory(scheduler);  // the table is made while the database is up
  auto ran = std::make_shared<std::atomic<int>>(0);
  auto task = platform::cron::NewTask("everySecond", "* * * * * *", [ran] {
    ++*ran;
    return platform::Error();
  });
  ASSERT_FALSE(task.err) << task.err.text();
  scheduler.AddTask("every", task.value);

  platform::httpserver::Server http;
  AddStatusRoutes(http, [&scheduler] { return scheduler.Status(); });
  // Port 0 lets the system choose a free port, returned in `bound.value`.
  auto bound = http.Bind("127.0.0.1", 0);
  ASSERT_FALSE(bound.err) << bound.err.text();
  std::thread serving([&http] { EXPECT_FALSE(http.Run()); });

  ASSERT_TRUE(server.Stop());
  scheduler.Start();
  // The clock is moved by hand, so just one fire time comes, 10:00:01, and the counts of one below
  // hold.
  ASSERT_EQ(clock->FireNext(), start + 1s);
  // The run and then the background work have to end before the counts and the mailbox are read.
  ASSERT_TRUE(scheduler.WaitForRuns(30s));
  platform::background::WaitIdle();

  httplib::Client client("127.0.0.1", bound.value);
  client.set_read_timeout(5);
  auto status = client.Get("/status");
  auto metrics = client.Get("/metrics");
  // Stopping and joining come before the assertions on the answers, because a failed ASSERT leaves
  // the test at once and destroying a thread that was not joined ends the process.
  http.Stop();
  serving.join();
  scheduler.Stop();
  ASSERT_TRUE(status);
  ASSERT_TRUE(metrics);
  ASSERT_EQ(status->status, 200);
  const json t = json::parse(status->body).at("tasks").at(0);
  EXPECT_EQ(t.at("runs_started"), 1);
  EXPECT_EQ(t.at("runs_failed"), 1);
  ASSERT_EQ(t.at("errors").size(), 1u) << t.dump();
  const std::string text = t.at("errors").at(0).at("text");
  const std::string prefix = "its run could not be claimed in task_run: Error ";
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  // The prefix ends in "Error ", so more than ten further characters call for a number and a
  // message, not an empty error.
  EXPECT_GT(text.size(), prefix.size() + 10) << text;
  EXPECT_NE(metrics->body.find("orvane_task_runs_total{task=\"every\"} 1\n"), std::string::npos) << metrics->body;
  EXPECT_NE(metrics->body.find("orvane_task_failures_total{task=\"every\"} 1\n"), std::string::npos) << metrics->body;
  // The task's own function was not called, though the run is counted as started and as failed.
  EXPECT_EQ(*ran, 0);

  const auto messages = smtp.Record()["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["rcpt_tos"], (json{"ops@example.com"}));
  const std::string title = "Orvane-task失败提醒test;认领任务运行";
  const std::string subject = messages[0]["parsed"]["subject"];
  EXPECT_EQ(subject.substr(0, title.size() + 1), title + " ") << subject;
  // The 17 are the space checked above and 16 further characters, whose text is not compared.
  // Sizes are in bytes, so each Chinese character counts as more than one.
  EXPECT_EQ(subject.size(), title.size() + 17) << subject;
  // `text` comes from /status, so the mail must carry the very same error.
  EXPECT_EQ(messages[0]["parsed"]["html"], "task every at 2031-03-09 10:00:01 skipped: " + text + "\r\n");

  ASSERT_TRUE(server.Start()) << server.server().error;  // the scratch database is dropped on it
  db.reset();
}

}  // namespace
}  // namespace entry
