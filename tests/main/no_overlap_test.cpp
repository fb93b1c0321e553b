// Runs that must not overlap (no_overlap), with the run history on: a oneMinute run that stalls past
// its minute holds the next one in this process, another replica's open claim holds it too unless
// older than no_overlap_hours, and each skip has its task-log line and its count on /metrics.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "main/run_history.h"
#include "main/status_http.h"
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
using platform::FromLocal;

// The body of oneMinute as it is when its peer stops answering: it stalls until the test lets go.
struct Stall {
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  bool released = false;
  bool WaitStarted(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return started >= n; });
  }
  void Release(bool released_now) {
    std::lock_guard lock(mu);
    released = released_now;
    cv.notify_all();
  }
};

class NoOverlapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::UseTimeZone("Asia/Shanghai");
    clock_->Set(FromLocal(2031, 3, 10, 7, 0, 30));
    ASSERT_TRUE(db_.ok()) << db_.error();
    std::filesystem::current_path(dir_.path());
    utils::InitFileLog();
    testsupport::ApplyConfig("run_mode = test\n[test]\ntask_run_history = true\nno_overlap = oneMinute\n");
    ASSERT_FALSE(tovrel_tools::orm::RegisterDataBase("default", "mysql", db_.ConnectionString("loc=Local")));
  }
  void TearDown() override { platform::SetTimeSource(nullptr); }

  std::string Log() { return testsupport::ReadFile(dir_.path() / "tovrellog" / "orvane_task.log"); }
  // A claim of another replica, by fire time and start time, without an end.
  bool OpenClaim(const std::string& fire, const std::string& start) {
    return db_.Exec(
        "INSERT INTO task_run (task_key, task_name, fire_time, start_time, host, pid) VALUES ("
        "'oneMinute', 'oneMinute', '" +
        fire + "', '" + start + "', 'elsewhere', 1)");
  }

  testsupport::ScratchDatabase db_{"overlap"};
  testsupport::TempDir dir_{"orvane-overlap"};
  std::shared_ptr<testsupport::ManualClock> clock_ = testsupport::UseManualClock(platform::TimePoint{});
  std::shared_ptr<Stall> stall_ = std::make_shared<Stall>();
};

TEST_F(NoOverlapTest, AStalledRunOrAnOpenClaimElsewhereHoldsTheNextRun) {
  platform::cron::Scheduler scheduler(clock_);
  auto task = platform::cron::NewTask("oneMinute", "0 */1 7-23 * * * ", [stall = stall_] {
    std::unique_lock lock(stall->mu);
    ++stall->started;
    stall->cv.notify_all();
    stall->cv.wait_for(lock, 10s, [&] { return stall->released; });
    return platform::Error();
  });
  ASSERT_FALSE(task.err) << task.err.text();
  scheduler.AddTask("oneMinute", task.value);
  UseNoOverlap(scheduler);
  UseRunHistory(scheduler);
  ASSERT_TRUE(OpenClaim("2031-03-10 07:00:00", "2031-03-10 07:00:00.004"));  // still going elsewhere
  scheduler.Start();

  ASSERT_EQ(clock_->FireNext(), FromLocal(2031, 3, 10, 7, 1, 0));
  ASSERT_TRUE(scheduler.WaitForRuns(10s));
  ASSERT_TRUE(db_.Exec("UPDATE task_run SET end_time = '2031-03-10 07:01:10.000', outcome = 'ok'"));
  ASSERT_EQ(clock_->FireNext(), FromLocal(2031, 3, 10, 7, 2, 0));
  ASSERT_TRUE(stall_->WaitStarted(1));
  ASSERT_EQ(clock_->FireNext(), FromLocal(2031, 3, 10, 7, 3, 0));  // the 07:02 run outlasts its minute
  stall_->Release(true);
  ASSERT_TRUE(scheduler.WaitForRuns(10s));

  // A claim with no end from 6 hours and more ago is a run cut off: it holds nothing.
  ASSERT_TRUE(OpenClaim("2031-03-10 01:03:00", "2031-03-10 01:03:59.000"));
  ASSERT_EQ(clock_->FireNext(), FromLocal(2031, 3, 10, 7, 4, 0));
  ASSERT_TRUE(stall_->WaitStarted(2));
  ASSERT_TRUE(scheduler.WaitForRuns(10s));
  scheduler.Stop();

  const std::string log = Log();
  for (const char* time : {"07:01:00", "07:03:00"}) {
    SCOPED_TRACE(time);
    EXPECT_EQ(testsupport::Occurrences(log, std::string("task oneMinute at 2031-03-10 ") + time +
                                                " skipped: an earlier run is still in progress"),
              1u)
        << log;
  }
  EXPECT_EQ(testsupport::Occurrences(log, "skipped"), 2u) << log;
  EXPECT_EQ(db_.QueryValue("SELECT GROUP_CONCAT(CAST(fire_time AS CHAR) ORDER BY fire_time) FROM task_run WHERE host "
                           "<> 'elsewhere'"),
            "2031-03-10 07:02:00,2031-03-10 07:04:00");
  const std::string metrics = MetricsText(scheduler.Status());
  EXPECT_NE(metrics.find("# TYPE orvane_task_skipped_total counter\n"
                         "orvane_task_skipped_total{task=\"oneMinute\",reason=\"overlap\"} 2\n"),
            std::string::npos)
      << metrics;
}

TEST(NoOverlapKeysTest, AKeyThatIsNoTasksEndsTheStart) {
  testsupport::ApplyConfig("run_mode = test\n[test]\nno_overlap = oneMinute, nope\n");
  platform::cron::Scheduler scheduler;
  EXPECT_EXIT(UseNoOverlap(scheduler), ::testing::ExitedWithCode(2), "no_overlap wants task keys or all, not \"nope\"");
}

}  // namespace
}  // namespace entry
