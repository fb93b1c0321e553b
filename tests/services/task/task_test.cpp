/*
 * Drives Task, FindTask and the service's own task table through four tests. A two-row table,
 * whose functions just bump global counters, shows how rows enter the scheduler and how they are
 * looked up. A manual clock makes wake-ups happen when the test fires them. The malformed spec is
 * tried in a child process, because it ends the process that meets it.
 */
#include "services/task/task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/manual_clock.h"
#include "support/process.h"
#include "support/test_program.h"

namespace services::task {
namespace {

using testsupport::ManualClock;

// Atomic, since a test polls the count while the row may run on another thread. Nothing resets
// them, so a second test firing kRows would add to the same counts.
std::atomic<int> nightly_runs{0};
std::atomic<int> failing_runs{0};

platform::Error Nightly() {
  ++nightly_runs;
  return {};
}

platform::Error Failing() {
  ++failing_runs;
  return platform::Error("failed");
}

// Rows shaped like the service's: a key that differs from the name, specs with trailing blanks.
const std::vector<TaskRow> kRows = {
    {"用户产品权限试用-->关闭", "companyReportPermissionClose", "0 30 0 * * *", Nightly},
    {"failing", "failing", "0 */1 7-23 * * * ", Failing},
};

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::UseTimeZone("Asia/Shanghai"); }
};

TEST_F(TaskTest, EntersEveryRowUnderItsKeyAndStartsTheScheduler) {
  // One minute before the nightly row is due. The failing row's hours start at 7, so the 00:30
  // wake-up belongs to the nightly row alone.
  auto clock = std::make_shared<ManualClock>(platform::FromLocal(2021, 3, 9, 0, 29, 0));
  platform::cron::Scheduler scheduler(clock);
  testing::internal::CaptureStdout();
  Task(scheduler, kRows);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "task start\ntask end\n");

  EXPECT_EQ(scheduler.Keys(), (std::vector<std::string>{"failing", "用户产品权限试用-->关闭"}));
  const auto close = scheduler.Find("用户产品权限试用-->关闭");
  ASSERT_TRUE(close);
  EXPECT_EQ(close->name(), "companyReportPermissionClose");
  EXPECT_EQ(close->spec(), "0 30 0 * * *");
  EXPECT_EQ(scheduler.Find("failing")->spec(), "0 */1 7-23 * * * ");
  EXPECT_FALSE(scheduler.Find("companyReportPermissionClose"));

  // Started: the first wake-up runs the nightly row.
  EXPECT_EQ(clock->FireNext(), platform::FromLocal(2021, 3, 9, 0, 30, 0));
  // Waits at most 1000 x 5 ms, about five seconds, for the run to show.
  for (int i = 0; i < 1000 && nightly_runs < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(nightly_runs, 1);
  EXPECT_EQ(failing_runs, 0);
}

TEST_F(TaskTest, FindsARowByKeyThenByName) {
  EXPECT_EQ(FindTask("用户产品权限试用-->关闭", kRows), &kRows[0]);
  EXPECT_EQ(FindTask("companyReportPermissionClose", kRows), &kRows[0]);
  EXPECT_EQ(FindTask("failing", kRows), &kRows[1]);
  EXPECT_EQ(FindTask("companyTryout", kRows), nullptr);
  EXPECT_EQ(FindTask("", kRows), nullptr);
}

TEST_F(TaskTest, EveryRowOfTheServiceTableIsValidAndUnique) {
  std::vector<std::string> keys;
  for (const auto& row : TaskTable()) {
    SCOPED_TRACE(row.key);
    EXPECT_FALSE(platform::cron::ParseSpec(row.spec).err);
    EXPECT_NE(row.function, nullptr);
    keys.push_back(row.key);
  }
  // adjacent_find sees only equal neighbours, so duplicates must be sorted together first.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST_F(TaskTest, AMalformedSpecEndsTheProcessWithStatusTwo) {
  testsupport::TempDir dir("orvane-task-fatal");
  const auto r = testsupport::RunProcess({testsupport::TestProgram("task_fatal_prog")}, dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "cron spec \"0 0 24 * * *\": hour: value 24 out of range 0-23\n");
  // "task end" is missing: the process stopped while entering the rows.
  EXPECT_EQ(r.out, "task start\n");
}

}  // namespace
}  // namespace services::task
