// Missed runs made up once the claim table is back: the database is down at a fire time (or at the
// start, when the pass cannot read task_run), comes back, and the next claim that succeeds makes the
// missed fire time up, once. On a MariaDB server of the test's own, stopped and started under it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/run_history.h"
#include "platform/background/background.h"
#include "platform/cron/scheduler.h"
#include "platform/time/clock.h"
#include "support/announced_runs.h"
#include "support/manual_clock.h"
#include "support/mariadb_private_server.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/service_config.h"
#include "tovrel_tools/orm/db_alias.h"
#include "utils/file_log.h"

namespace entry {
namespace {

using namespace std::chrono_literals;
using platform::FromLocal;

// Made before the test's locals, so it goes after them: the server is stopped and its folder removed
// however the test ends.
testsupport::PrivateMariaDb& privateServer() {
  static testsupport::PrivateMariaDb s;
  return s;
}

struct Row {
  const char* key;
  const char* spec;
};
// companyLoss stands in for a task due at the same time as another, as the price tasks at :05 are.
constexpr Row kRows[] = {{"companyTryOut", "0 5 0 * * *"},
                         {"companyFreeze", "0 10 0 * * *"},
                         {"companyLoss", "0 10 0 * * *"},
                         {"oneMinute", "0 */1 7-23 * * * "}};

struct Case {
  const char* name;
  platform::TimePoint start;
  bool down_at_start;  // else it goes down after the start's pass
  bool hold_loss;      // companyLoss's claims wait on a lock until the pass that companyFreeze's claim starts is done
  std::vector<platform::TimePoint> down;  // fire times while it is down
  platform::TimePoint back;               // the first fire time once it is up again
  std::vector<std::string> caught_up;     // every "catching up" line's key and time, in the log
  std::map<std::string, int> runs;        // by the end, one more fire time after `back` included
  platform::TimePoint after;
};

TEST(CatchUpOutageTest, TheMissedFireTimeIsMadeUpOnceTheClaimTableIsBack) {
  testsupport::UseTimeZone("Asia/Shanghai");
  testsupport::PrivateMariaDb& server = privateServer();
  ASSERT_TRUE(server.ok()) << server.server().error;
  const Case cases[] = {
      {"down at companyTryOut's fire time",
       FromLocal(2031, 3, 10, 0, 0, 30),
       false,
       true,
       {FromLocal(2031, 3, 10, 0, 5, 0)},
       FromLocal(2031, 3, 10, 0, 10, 0),
       // yesterday's last oneMinute is made up by the start's pass
       // (companyLoss, due with companyFreeze, is not missed however late its claim comes)
       {"oneMinute missed at 2031-03-09 23:59:00", "companyTryOut missed at 2031-03-10 00:05:00"},
       {{"companyTryOut", 1}, {"companyFreeze", 1}, {"companyLoss", 1}, {"oneMinute", 2}},
       FromLocal(2031, 3, 10, 7, 0, 0)},
      {"down at the start",
       FromLocal(2031, 3, 10, 6, 0, 0),
       true,
       false,
       {},
       FromLocal(2031, 3, 10, 7, 0, 0),
       // oneMinute's own 07:00 claim is the one that finds the table back: it has nothing to make up
       {"companyTryOut missed at 2031-03-10 00:05:00", "companyFreeze missed at 2031-03-10 00:10:00",
        "companyLoss missed at 2031-03-10 00:10:00"},
       {{"companyTryOut", 1}, {"companyFreeze", 1}, {"companyLoss", 1}, {"oneMinute", 2}},
       FromLocal(2031, 3, 10, 7, 1, 0)},
  };
  // On the faked clock from the first line on: the task log starts its day in the cases' day.
  auto clock = testsupport::UseManualClock(cases[0].start);
  testsupport::TempDir dir("orvane-catch-up-outage");
  std::filesystem::current_path(dir.path());
  utils::InitFileLog();
  const auto log_path = dir.path() / "tovrellog" / "orvane_task.log";
  auto db = std::make_unique<testsupport::ScratchDatabase>("outage", "", server.server());
  ASSERT_TRUE(db->ok()) << db->error();
  testsupport::ApplyConfig("run_mode = test\n[test]\ntask_run_history = true\ncatch_up_hours = 12\n");
  ASSERT_FALSE(tovrel_tools::orm::RegisterDataBase("default", "mysql", db->ConnectionString("loc=Local")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t log_mark = testsupport::ReadFile(log_path).size();
    clock->Set(c.start);
    std::map<std::string, std::atomic<int>> ran;
    for (const Row& row : kRows) ran[row.key] = 0;
    {
      platform::cron::Scheduler scheduler(clock);
      for (const Row& row : kRows) {
        auto task = platform::cron::NewTask(row.key, row.spec, [&ran, key = std::string(row.key)] {
          ++ran.at(key);
          return platform::Error();
        });
        ASSERT_FALSE(task.err) << task.err.text();
        scheduler.AddTask(row.key, task.value);
      }
      UseRunHistory(scheduler);  // the table is made while the database is up

      if (c.down_at_start) {
        ASSERT_TRUE(server.Stop());
      }
      scheduler.Start();
      // Its first sleep comes after the start's pass has been set going.
      std::optional<platform::TimePoint> next = clock->NextSleep();
      ASSERT_TRUE(next);
      // Moves the clock to the scheduler's next fire time and returns it once the runs are started.
      const auto fire_next = [&] {
        const platform::TimePoint reached = *next;
        clock->Set(reached);
        next = clock->NextSleep();
        return next ? std::optional(reached) : std::nullopt;
      };
      platform::background::WaitIdle();
      ASSERT_TRUE(scheduler.WaitForRuns(30s));
      if (!c.down_at_start) {
        ASSERT_TRUE(server.Stop());
      }
      for (const platform::TimePoint fire : c.down) {
        ASSERT_EQ(fire_next(), fire);
        ASSERT_TRUE(scheduler.WaitForRuns(30s));
        platform::background::WaitIdle();
      }
      ASSERT_TRUE(server.Start()) << server.server().error;

      std::unique_ptr<testsupport::MariaDbSession> hold;
      if (c.hold_loss) {
        // The rows around companyLoss's keys bound the gap the lock takes, so that only its inserts wait.
        ASSERT_TRUE(db->Exec(
            "INSERT INTO task_run (task_key, task_name, fire_time, start_time, end_time, outcome, host, pid) VALUES "
            "('companyH', 'h', '2031-01-01', '2031-01-01', '2031-01-01', 'ok', 'elsewhere', 1), "
            "('companyM', 'm', '2031-01-01', '2031-01-01', '2031-01-01', 'ok', 'elsewhere', 1)"));
        hold = std::make_unique<testsupport::MariaDbSession>(*db);
        ASSERT_TRUE(hold->Exec("BEGIN"));
        ASSERT_EQ(hold->QueryRows("SELECT id FROM task_run WHERE task_key = 'companyLoss' FOR UPDATE").size(), 0u);
      }
      ASSERT_EQ(fire_next(), c.back);
      if (hold) {
        // companyFreeze runs once its claim has set the pass going; the pass reads while companyLoss's
        // claim still waits.
        for (int i = 0; i < 1000 && ran.at("companyFreeze") == 0; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(ran.at("companyFreeze"), 1);
        platform::background::WaitIdle();
        ASSERT_TRUE(hold->Exec("ROLLBACK"));
      }
      ASSERT_TRUE(scheduler.WaitForRuns(30s));
      platform::background::WaitIdle();  // the pass the claim started
      ASSERT_TRUE(scheduler.WaitForRuns(30s));
      ASSERT_EQ(fire_next(), c.after);  // a later claim makes nothing up again
      ASSERT_TRUE(scheduler.WaitForRuns(30s));
      platform::background::WaitIdle();
      ASSERT_TRUE(scheduler.WaitForRuns(30s));
      scheduler.Stop();
    }

    const std::string log = testsupport::ReadFile(log_path).substr(log_mark);
    for (const std::string& line : c.caught_up) {
      EXPECT_EQ(testsupport::Occurrences(log, "catching up " + line), 1u) << line << "\n" << log;
    }
    EXPECT_EQ(testsupport::Occurrences(log, "catching up"), c.caught_up.size()) << log;
    EXPECT_EQ(testsupport::Occurrences(log, "another process has run it"), 0u) << log;
    for (const auto& [key, n] : c.runs) EXPECT_EQ(ran.at(key), n) << key;
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM task_run WHERE outcome IS NULL OR outcome <> 'ok'"), "0");
    EXPECT_EQ(
        db->QueryValue("SELECT GROUP_CONCAT(CAST(fire_time AS CHAR)) FROM task_run WHERE task_key = 'companyLoss'"),
        "2031-03-10 00:10:00");
    EXPECT_EQ(db->QueryValue("SELECT GROUP_CONCAT(CAST(fire_time AS CHAR) ORDER BY fire_time) FROM task_run WHERE "
                             "task_key = 'companyTryOut'"),
              "2031-03-10 00:05:00");
    ASSERT_TRUE(db->Exec("DELETE FROM task_run"));
  }
  platform::SetTimeSource(nullptr);
  db.reset();  // dropped while the server is still up
}

}  // namespace
}  // namespace entry
