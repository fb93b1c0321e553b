// The clean-up of task_run on the real database: rows older than task_run_keep_days go, a batch at a
// time, newer ones stay, 0 keeps them all, and the task log tells how many went.
#include "main/run_history_cleanup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "models/task_run.h"
#include "platform/config/ini_file.h"
#include "platform/time/clock.h"
#include "support/announced_runs.h"
#include "support/manual_clock.h"
#include "support/orm_env.h"
#include "support/process.h"
#include "utils/config/config.h"
#include "utils/file_log.h"

namespace entry {
namespace {

using namespace std::chrono_literals;

constexpr auto kDay = std::chrono::hours(24);

class RunHistoryCleanupTest : public ::testing::Test {
 protected:
  // The directory and the log are static, so they are set up once per process and every test here
  // appends to the same task log. That is why the tests note the log's size first and look only at
  // what follows. The table is shared too, so it is emptied before each test.
  void SetUp() override {
    testsupport::UseTimeZone("Asia/Shanghai");
    now_ = platform::FromLocal(2031, 3, 9, 4, 0, 0);
    env_ = testsupport::OrmEnv::Get();
    if (!env_) GTEST_SKIP() << "no test database";
    static testsupport::TempDir dir("orvane-cleanup");
    static const bool log_open = [] {
      std::filesystem::current_path(dir.path());
      utils::InitFileLog();
      return true;
    }();
    (void)log_open;
    ASSERT_FALSE(models::EnsureTaskRunTable());
    ASSERT_TRUE(db().Exec("DELETE FROM task_run"));
  }

  const testsupport::ScratchDatabase& db() { return env_->default_db(); }

  // `n` runs of task `key`, one a second, the newest at `newest`.
  void AddRuns(const std::string& key, int n, platform::TimePoint newest) {
    // The Sequence engine counts downwards when the end lies below the start, so seq_1_to_0 would
    // yield rows instead of none.
    if (n == 0) return;
    // Row seq lies seq - 1 seconds before `newest`: with n = 3 the runs fall at newest, newest - 1
    // s and newest - 2 s.
    ASSERT_TRUE(db().Exec("INSERT INTO task_run (task_key, task_name, fire_time, start_time, host, pid) SELECT '" +
                          key + "', 'n', TIMESTAMP('" + platform::FormatDateTime(newest) +
                          "') - INTERVAL (seq - 1) SECOND, TIMESTAMP('" + platform::FormatDateTime(newest) +
                          "') - INTERVAL (seq - 1) SECOND, 'h', 1 FROM seq_1_to_" + std::to_string(n)));
  }
  std::string Count(const std::string& key) {
    return db().QueryValue("SELECT COUNT(*) FROM task_run WHERE task_key = '" + key + "'");
  }
  // The path is relative and holds because SetUp moved the process into the log's directory.
  std::string TaskLog() { return testsupport::ReadFile("tovrellog/orvane_task.log"); }

  testsupport::OrmEnv* env_ = nullptr;
  platform::TimePoint now_;
};

// The clean-up stops only at a batch that comes back short. 2500 rows go as 1000, 1000 and 500,
// which is three statements; exactly 1000 rows need a second statement that finds nothing; an
// empty backlog still costs one.
TEST_F(RunHistoryCleanupTest, RowsOlderThanTheLimitGoInBatchesOfAThousand) {
  struct Case {
    int old_rows;
    int statements;  // full batches, then the one that comes back short
  } cases[] = {{2500, 3}, {1000, 2}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_rows);
    ASSERT_TRUE(db().Exec("DELETE FROM task_run"));
    // The two groups sit on either side of the limit: the newest old run is one second past 90
    // days, while the oldest new one is exactly at it and stays, because the statement compares
    // with a strict <.
    AddRuns("old", c.old_rows, now_ - 90 * kDay - 1s);
    AddRuns("new", 5, now_ - 90 * kDay + 4s);  // the oldest of them exactly 90 days old
    // The statement log carries over from case to case, so only the part after this mark is
    // counted.
    const size_t mark = env_->BinLogText().size();
    const auto removed = RemoveOldRuns(now_, 90);
    ASSERT_FALSE(removed.err) << removed.err.text();
    EXPECT_EQ(removed.value, c.old_rows);
    EXPECT_EQ(Count("old"), "0");
    EXPECT_EQ(Count("new"), "5");
    EXPECT_EQ(testsupport::Occurrences(env_->BinLogSince(mark),
                                       "DELETE FROM task_run WHERE fire_time < ? ORDER BY fire_time LIMIT ?"),
              static_cast<size_t>(c.statements));
  }
}

// No sleep is needed here: NextSleep gives the moment the clean-up will sleep until, and it sleeps
// only after a round, so rows and log can be read once it returns. Setting the clock to that
// moment starts the next round.
TEST_F(RunHistoryCleanupTest, RunsAtStartAndOnceADayOnTheInjectedClock) {
  AddRuns("old", 3, now_ - 91 * kDay);
  // These are 89 days and 12 hours old in the first round, which spares them, and 90 days and 12
  // hours old in the second, which removes them.
  AddRuns("day", 2, now_ - 89 * kDay - 12h);  // old enough at the next day's round
  AddRuns("new", 2, now_);
  auto clock = std::make_shared<testsupport::ManualClock>(now_);
  const size_t log_mark = TaskLog().size();
  RunHistoryCleanup cleanup(clock, 90);
  ASSERT_EQ(clock->NextSleep(), now_ + kDay);
  EXPECT_EQ(Count("old"), "0");
  EXPECT_EQ(Count("day"), "2");
  EXPECT_EQ(testsupport::Occurrences(TaskLog().substr(log_mark), "task_run: removed 3 runs older than 90 days"), 1u);

  clock->Set(now_ + kDay);
  ASSERT_EQ(clock->NextSleep(), now_ + 2 * kDay);
  EXPECT_EQ(Count("day"), "0");
  EXPECT_EQ(Count("new"), "2");
  EXPECT_EQ(testsupport::Occurrences(TaskLog().substr(log_mark), "task_run: removed 2 runs older than 90 days"), 1u);

  // A round that removes nothing says nothing.
  const size_t quiet_mark = TaskLog().size();
  clock->Set(now_ + 2 * kDay);
  ASSERT_EQ(clock->NextSleep(), now_ + 3 * kDay);
  EXPECT_EQ(TaskLog().substr(quiet_mark).find("task_run:"), std::string::npos);
}

// With 0 taken as an ordinary limit, these runs of ten years ago would go in the first round. The
// second round shows that the daily rhythm goes on and still removes nothing.
TEST_F(RunHistoryCleanupTest, ZeroDaysKeepsEveryRun) {
  AddRuns("old", 3, now_ - 3650 * kDay);
  auto clock = std::make_shared<testsupport::ManualClock>(now_);
  RunHistoryCleanup cleanup(clock, 0);
  ASSERT_EQ(clock->NextSleep(), now_ + kDay);
  clock->Set(now_ + kDay);
  ASSERT_EQ(clock->NextSleep(), now_ + 2 * kDay);
  EXPECT_EQ(Count("old"), "3");
}

// An empty line stands for a setting left out, which gives 90. The accepted range includes both of
// its ends, so 0 and 36500 pass while -1 and 36501 are refused.
TEST(RunHistoryKeepDaysTest, TheSettingTakesAWholeNumberOfDays) {
  struct Case {
    const char* line;
    int days;
    const char* error;
  } cases[] = {
      {"", 90, nullptr},
      {"task_run_keep_days = 0", 0, nullptr},
      {"task_run_keep_days = 7", 7, nullptr},
      {"task_run_keep_days = 36500", 36500, nullptr},
      {"task_run_keep_days = -1", 0, "task_run_keep_days wants a whole number of days from 0 to 36500, not \"-1\""},
      {"task_run_keep_days = 1.5", 0, "task_run_keep_days wants a whole number of days from 0 to 36500, not \"1.5\""},
      {"task_run_keep_days = 36501", 0, "not \"36501\""},
      {"task_run_keep_days = ninety", 0, "not \"ninety\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // No case expects -5, so an Init that left the setting untouched could not pass by keeping the
    // value of the case before.
    utils::config::TaskRunKeepDays = -5;
    const auto ini = platform::config::IniFile::Parse(std::string("run_mode = test\n[test]\n") + c.line + "\n");
    ASSERT_FALSE(ini.err) << ini.err.text();
    const auto err = utils::config::Init(ini.value, "prod", false);
    if (c.error) {
      // For a refused value only the message is compared; the days given in such a case are not
      // looked at.
      EXPECT_NE(err.text().find(c.error), std::string::npos) << err.text();
    } else {
      ASSERT_FALSE(err) << err.text();
      EXPECT_EQ(utils::config::TaskRunKeepDays, c.days);
    }
  }
}

}  // namespace
}  // namespace entry
