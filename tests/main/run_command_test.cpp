/*
 * Starts the run command as a child process over a small task table and judges it from outside, by
 * exit status, the two output streams and the files left behind. Each test gets a scratch database
 * and a temporary directory, and SetUp writes a configuration there before a test calls Run. The
 * child works in that directory, so a log folder or marker file found in it shows how far the run
 * went.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/service_config.h"
#include "support/test_program.h"

namespace {

class RunCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteServiceConfig(dir_.path(), "prod", 1, testsupport::ServiceDatabaseLines(db_));
  }

  testsupport::ProcessResult Run(const std::string& key) {
    return testsupport::RunProcess({testsupport::TestProgram("run_command_prog"), "run", key}, dir_.path());
  }

  testsupport::ScratchDatabase db_{"run"};
  testsupport::TempDir dir_{"orvane-run"};
};

// A task answers to its key and its name alike: "okTask" reaches the row keyed "ok".
TEST_F(RunCommandTest, ExitStatusTellsHowTheRunEnded) {
  struct Case {
    const char* key;
    int status;
    const char* out_tail;
  };
  const std::vector<Case> cases = {
      {"ok", 0, "test 模式\n"},
      {"okTask", 0, "test 模式\n"},
      {"用户-->关闭", 1, "provider said no\n"},
      {"fails", 1, "provider said no\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto r = Run(c.key);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    // Without this check a shorter output would make the subtraction below wrap round and substr
    // throw.
    ASSERT_GE(r.out.size(), std::string(c.out_tail).size());
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.out_tail).size()), c.out_tail) << r.out;
  }
}

// The task's background work sleeps 200 ms before it writes the file, so a process that left at
// once would leave none.
TEST_F(RunCommandTest, WaitsForTheBackgroundWorkOfTheRun) {
  const auto r = Run("ok");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(testsupport::ReadFile(dir_.path() / "background-done"), "yes");
  // Initialisation ran: the task log folder exists.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "tovrellog"));
}

TEST_F(RunCommandTest, AnUnknownKeyIsStatusTwoWithoutInitialising) {
  const auto r = Run("companyTryout");
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err,
            "run: no task has the key or name \"companyTryout\"\n"
            "known tasks (key, then name):\n"
            "  ok\tokTask\n"
            "  用户-->关闭\tfails\n"
            "  hostile\thostile\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "tovrellog"));
}

TEST_F(RunCommandTest, InitialisationFailureIsFatal) {
  // Replaces the file SetUp wrote with one whose run_mode names a section it does not have.
  testsupport::WriteFile(dir_.path() / "conf" / "app.conf", "run_mode = missing\n");
  const auto r = Run("ok");
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "配置文件读取错误 not exist section\n");
}

}  // namespace
