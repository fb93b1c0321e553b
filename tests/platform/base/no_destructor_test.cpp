// The process-wide values built on first use stay whole while the process exits: runs still going when
// main returns (detached alert mails, workbooks) read the task table, the settings and the record
// declarations then.
#include "platform/base/no_destructor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "models/task_run.h"
#include "services/task/task.h"
#include "utils/config/config.h"

namespace {

// Long enough to live outside the string's own buffer, so a destroyed value shows.
const std::string kRunMode = "a run mode long enough to be kept on the heap";

bool intact() {
  struct Case {
    const char* name;
    bool holds;
  };
  const auto& decl = OrmDeclare(static_cast<const models::TaskRun*>(nullptr));
  const Case cases[] = {
      {"task table", services::task::TaskTable().size() == 12 &&
                         std::string_view(services::task::TaskTable().front().key) == "sendEmail"},
      {"known keys", utils::config::KnownKeys().front() == "mysql_url"},
      {"task needs", utils::config::TaskNeeds().front().key == "wx_appid" &&
                         utils::config::TaskNeeds().front().tasks.front() == "oneMinute"},
      {"record declaration", !decl.fields.empty() && decl.fields.front().name == "TaskKey"},
      {"run mode", utils::config::RunMode == kRunMode},
      {"no overlap", utils::config::NoOverlap.size() == 1 && utils::config::NoOverlap.front() == kRunMode},
  };
  bool all = true;
  for (const auto& c : cases) {
    if (!c.holds) std::fprintf(stderr, "destroyed before exit ended: %s\n", c.name);
    all = all && c.holds;
  }
  return all;
}

void useThenExit() {
  // Registered before the values are first used, so it runs after any exit-time destructor of theirs.
  std::atexit([] { std::_Exit(intact() ? 0 : 3); });
  utils::config::RunMode = kRunMode;
  utils::config::NoOverlap = {kRunMode};
  if (!intact()) std::_Exit(4);
  std::exit(0);
}

TEST(NoDestructorTest, ProcessWideValuesOutliveExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where nothing was used yet
  EXPECT_EXIT(useThenExit(), testing::ExitedWithCode(0), "");
}

}  // namespace
