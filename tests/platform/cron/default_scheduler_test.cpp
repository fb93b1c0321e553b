#include <gtest/gtest.h>

#include <string>

#include "support/process.h"

namespace {

TEST(DefaultSchedulerTest, OutlivesMain) {
  // Runs started by the service are detached and may still read the table while the process exits.
  const auto r = testsupport::RunProcess({std::string(ORVANE_TEST_PROGRAM_DIR) + "/scheduler_after_exit_prog"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "2 a-task-entered-first another-task-entered-second\n");
}

}  // namespace
