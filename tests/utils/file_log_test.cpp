/*
 * Checks the task log once in this process, under a manual clock that makes each line predictable
 * to the millisecond, and once through a child program judged by its exit status and log file.
 * Both use a temporary working folder, because the log path is relative. The in-process test puts
 * the working folder and time source back before its first check, so a failing one cannot leave
 * them changed.
 */
#include "utils/file_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "platform/background/background.h"
#include "support/logs_files.h"
#include "support/manual_clock.h"
#include "support/process.h"
#include "support/test_program.h"

namespace utils {
namespace {

namespace fs = std::filesystem;

TEST(FileLogTest, OpensTheTaskLogUnderTheWorkingFolder) {
  testsupport::TempDir tmp("orvane-tasklog");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(tmp.path());
  (void)testsupport::UseManualClock(platform::FromLocal(2021, 3, 9, 8, 30, 0) + std::chrono::milliseconds(123));
  {
    // A file created with mode 0660 under this mask would end up 0600, so the 0660 expected below
    // cannot come from the create mode alone.
    testsupport::ScopedUmask mask(077);
    InitFileLog();
  }
  FileLog.Info("start GetLzProductList");
  FileLog.Info("%s stays");
  FileLog.Info("count:%d name:%s", 3, "x");
  platform::background::WaitIdle();
  platform::SetTimeSource(nullptr);
  fs::current_path(old_cwd);

  const fs::path file = tmp.path() / "tovrellog" / "orvane_task.log";
  EXPECT_EQ(testsupport::ReadFile(file),
            "2021/03/09 08:30:00.123 [I]  start GetLzProductList\n"
            "2021/03/09 08:30:00.123 [I]  %s stays\n"
            "2021/03/09 08:30:00.123 [I]  count:3 name:x\n");
  EXPECT_EQ(testsupport::FileMode(file), 0660u);
  ASSERT_NE(FileLog.writer(), nullptr);
  const auto& o = FileLog.writer()->options();
  EXPECT_EQ(o.filename, fs::path("./tovrellog/orvane_task.log"));
  EXPECT_EQ(o.max_days, 7);
  EXPECT_EQ(o.max_lines, 10'000'000);
  EXPECT_EQ(o.max_size, 268'435'456);
}

TEST(FileLogTest, ProcessExitsWhileTheLogAndItsTimerLive) {
  testsupport::TempDir tmp("orvane-tasklog-exit");
  const auto r = testsupport::RunProcess({testsupport::TestProgram("file_log_exit_prog")}, tmp.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // regex_match must cover the whole file: exactly four lines, in whatever order the threads wrote
  // them.
  EXPECT_TRUE(std::regex_match(testsupport::ReadFile(tmp.path() / "tovrellog" / "orvane_task.log"),
                               std::regex(R"((\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} \[I\]  from thread \d\n){4})")));
}

}  // namespace
}  // namespace utils
