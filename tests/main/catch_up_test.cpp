// Missed runs made up at start (catch_up_hours): a service stopped over companyTryOut's 00:05 and
// started at 06:00 runs it once, a replica started together with it runs nothing, and a later start
// within the same window runs nothing either. Without catch_up_hours and no_overlap the same start
// makes nothing up and writes nothing, and a stalled run overlaps the next as always. On the real
// database, with a faked clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "main/run_history.h"
#include "platform/background/background.h"
#include "platform/cron/scheduler.h"
#include "platform/time/clock.h"
#include "support/announced_runs.h"
#include "support/manual_clock.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/service_config.h"
#include "tovrel_tools/orm/db_alias.h"
#include "utils/file_log.h"

namespace entry {
namespace {

using namespace std::chrono_literals;

struct Row {
  const char* key;
  const char* spec;
};
constexpr Row kRows[] = {
    {"companyTryOut", "0 5 0 * * *"}, {"companyFreeze", "0 10 0 * * *"}, {"companyRemind", "0 30 08 * * *"}};

class CatchUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::UseTimeZone("Asia/Shanghai");
    clock_->Set(platform::FromLocal(2031, 3, 10, 6, 0, 0));  // in the zone just set
    for (const Row& row : kRows) ran_[row.key] = 0;
    ASSERT_TRUE(db_.ok()) << db_.error();
    std::filesystem::current_path(dir_.path());
    utils::InitFileLog();
    testsupport::ApplyConfig("run_mode = test\n[test]\ntask_run_history = true\ncatch_up_hours = 12\n");
    // The alias is the process's: registered once, the table made anew for each test.
    static const bool registered = [this] {
      EXPECT_FALSE(tovrel_tools::orm::RegisterDataBase("default", "mysql", db_.ConnectionString("loc=Local")));
      return true;
    }();
    (void)registered;
    ASSERT_TRUE(db_.Exec("DROP TABLE IF EXISTS task_run"));
  }
  void TearDown() override { platform::SetTimeSource(nullptr); }

  // One replica's scheduler with the rows above, each counting its runs in `ran_`, started.
  std::unique_ptr<platform::cron::Scheduler> StartReplica() {
    auto scheduler = std::make_unique<platform::cron::Scheduler>(clock_);
    for (const Row& row : kRows) {
      auto task = platform::cron::NewTask(row.key, row.spec, [this, key = std::string(row.key)] {
        ++ran_.at(key);
        return platform::Error();
      });
      EXPECT_FALSE(task.err) << task.err.text();
      scheduler->AddTask(row.key, task.value);
    }
    UseRunHistory(*scheduler);
    return scheduler;
  }
  // Starts `scheduler` and returns once its start hook has set the catch-up pass going.
  void Start(platform::cron::Scheduler& scheduler) {
    scheduler.Start();
    ASSERT_TRUE(clock_->NextSleep());
  }
  // Waits for the catch-up passes and the runs they started.
  void Settle(platform::cron::Scheduler& scheduler) {
    platform::background::WaitIdle();
    ASSERT_TRUE(scheduler.WaitForRuns(30s));
  }
  std::string Log() { return testsupport::ReadFile(dir_.path() / "tovrellog" / "orvane_task.log"); }

  static testsupport::ScratchDatabase& sharedDb() {
    static testsupport::ScratchDatabase db("catchup");
    return db;
  }

  testsupport::ScratchDatabase& db_ = sharedDb();
  testsupport::TempDir dir_{"orvane-catch-up"};
  std::shared_ptr<testsupport::ManualClock> clock_ = testsupport::UseManualClock(platform::TimePoint{});
  std::map<std::string, std::atomic<int>> ran_;  // filled before any run: the runs only read the map
};

TEST_F(CatchUpTest, TheLatestMissedFireTimeIsMadeUpOnceAcrossReplicasAndStarts) {
  auto a = StartReplica();
  // companyFreeze ran at 00:10 before the stop; companyRemind's 08:30 was yesterday, outside 12 hours.
  ASSERT_TRUE(
      db_.Exec("INSERT INTO task_run (task_key, task_name, fire_time, start_time, end_time, outcome, host, "
               "pid) VALUES ('companyFreeze', 'companyFreeze', '2031-03-10 00:10:00', "
               "'2031-03-10 00:10:00.002', '2031-03-10 00:10:01.000', 'ok', 'elsewhere', 1)"));
  auto b = StartReplica();
  Start(*a);  // b's pass starts while a's is going
  Start(*b);
  Settle(*a);
  Settle(*b);
  EXPECT_EQ(ran_.at("companyTryOut"), 1);
  EXPECT_EQ(ran_.at("companyFreeze"), 0);
  EXPECT_EQ(ran_.at("companyRemind"), 0);
  EXPECT_EQ(db_.QueryValue("SELECT CONCAT(COUNT(*), ' ', MAX(fire_time), ' ', MAX(outcome)) FROM task_run WHERE "
                           "task_key = 'companyTryOut'"),
            "1 2031-03-10 00:05:00 ok");
  EXPECT_EQ(testsupport::Occurrences(Log(), "catching up companyTryOut missed at 2031-03-10 00:05:00"), 1u) << Log();
  EXPECT_EQ(testsupport::Occurrences(Log(), "catching up"), 1u) << Log();
  a->Stop();
  b->Stop();

  clock_->Set(platform::FromLocal(2031, 3, 10, 6, 30, 0));  // a restart in the same window
  auto c = StartReplica();
  Start(*c);
  Settle(*c);
  EXPECT_EQ(ran_.at("companyTryOut"), 1);
  EXPECT_EQ(testsupport::Occurrences(Log(), "catching up"), 1u) << Log();
  EXPECT_EQ(db_.QueryValue("SELECT COUNT(*) FROM task_run"), "2");
}

TEST_F(CatchUpTest, WithoutTheNewSettingsNothingIsMadeUpAndRunsOverlapAsBefore) {
  testsupport::ApplyConfig("run_mode = test\n[test]\ntask_run_history = true\n");
  struct {
    std::mutex mu;
    std::condition_variable cv;
    int started = 0;
    bool released = false;
  } stall;
  const auto wait_started = [&stall](int n) {
    std::unique_lock lock(stall.mu);
    return stall.cv.wait_for(lock, 10s, [&] { return stall.started >= n; });
  };
  auto scheduler = StartReplica();
  auto one_minute = platform::cron::NewTask("oneMinute", "0 */1 7-23 * * * ", [&stall] {
    std::unique_lock lock(stall.mu);
    ++stall.started;
    stall.cv.notify_all();
    stall.cv.wait_for(lock, 10s, [&] { return stall.released; });
    return platform::Error();
  });
  ASSERT_FALSE(one_minute.err) << one_minute.err.text();
  scheduler->AddTask("oneMinute", one_minute.value);
  UseNoOverlap(*scheduler);
  scheduler->Start();
  ASSERT_EQ(clock_->FireNext(), platform::FromLocal(2031, 3, 10, 7, 0, 0));
  ASSERT_TRUE(wait_started(1));
  ASSERT_EQ(clock_->FireNext(), platform::FromLocal(2031, 3, 10, 7, 1, 0));  // 07:00's run still stalls
  ASSERT_TRUE(wait_started(2));
  {
    std::lock_guard lock(stall.mu);
    stall.released = true;
    stall.cv.notify_all();
  }
  ASSERT_TRUE(scheduler->WaitForRuns(30s));
  platform::background::WaitIdle();
  const auto status = scheduler->Status();
  scheduler->Stop();

  for (const Row& row : kRows) EXPECT_EQ(ran_.at(row.key), 0) << row.key;
  EXPECT_EQ(db_.QueryValue("SELECT GROUP_CONCAT(CAST(fire_time AS CHAR) ORDER BY fire_time) FROM task_run"),
            "2031-03-10 07:00:00,2031-03-10 07:01:00");
  for (const auto& task : status) EXPECT_TRUE(task.skipped.empty()) << task.key;
  EXPECT_EQ(Log(), "");  // the runs themselves write nothing
}

}  // namespace
}  // namespace entry
