// Start-up on an installed machine: the files looked for when there is none, and root kept out of
// the service's state folder, whose log folders belong to the service user.
#include "main/initialise.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/service_config.h"

namespace {

// User and folders are passed in as values, so root's cases can be tried without being root.
// RootInStateDir has to compare resolved paths and whole folder names, which the rows below tell
// apart.
TEST(RootInStateDirTest, OnlyRootInsideTheStateFolderIsRefused) {
  testsupport::TempDir dir("orvane-state");
  const auto state = dir.path() / "state";
  std::filesystem::create_directories(state / "tovrellog");
  std::filesystem::create_directories(dir.path() / "state2");
  // Lets the same folder be reached by a second path, both as the working folder and as the state
  // folder.
  std::filesystem::create_directory_symlink(state, dir.path() / "link");
  struct Case {
    const char* name;
    uid_t uid;
    std::filesystem::path cwd;
    bool refused;
    std::filesystem::path state_dir = "";  // the state folder when not `state`
  };
  // "state2" begins with the text "state" but is another folder, so a plain prefix comparison
  // would refuse it wrongly. `state / ""` adds a trailing slash. With the state folder missing,
  // root is let through.
  for (const Case& c :
       {Case{"root in it", 0, state, true}, Case{"root below it", 0, state / "tovrellog", true},
        Case{"root with a trailing slash", 0, state / "", true}, Case{"root beside it", 0, dir.path(), false},
        Case{"root in a folder whose name begins with it", 0, dir.path() / "state2", false},
        Case{"root in it through a link", 0, dir.path() / "link" / "tovrellog", true},
        Case{"root in it, the state folder named through a link", 0, state, true, dir.path() / "link" / ""},
        Case{"root, the state folder missing", 0, state, false, dir.path() / "missing"},
        Case{"the service user in it", 1000, state, false}}) {
    SCOPED_TRACE(c.name);
    const auto err = entry::RootInStateDir(c.uid, c.cwd, c.state_dir.empty() ? state : c.state_dir);
    EXPECT_EQ(static_cast<bool>(err), c.refused);
    if (err) {
      EXPECT_NE(err.text().find("run as the user orvane-task"), std::string::npos) << err.text();
    }
  }
}

TEST(InstalledMachineTest, RunNamesTheFilesLookedForAndRefusesRootInTheStateFolder) {
  testsupport::TempDir dir("orvane-installed");
  const std::vector<std::string> env = {"ORVANE_SYSTEM_CONFIG_DIR=" + (dir.path() / "etc").string(),
                                        "ORVANE_STATE_DIR=" + dir.path().string()};
  // No configuration exists yet, so this half holds for any user and runs before the skip.
  const auto none = testsupport::RunProcess({ORVANE_SERVICE_BINARY, "run", "companyFreeze"}, dir.path(), env);
  EXPECT_EQ(none.exit_status, 2);
  EXPECT_NE(none.err.find("配置文件读取错误 not exist section\nno configuration file found; looked for: " +
                          (dir.path() / "conf" / "app.conf").string()),
            std::string::npos)
      << none.err;
  EXPECT_NE(none.err.find((dir.path() / "etc" / "app.conf").string() + "\n"), std::string::npos) << none.err;

  if (geteuid() != 0) GTEST_SKIP() << "the refusal is of root";
  testsupport::WriteServiceConfig(dir.path(), "prod", 1, "");  // conf/app.conf of the state folder
  const auto root = testsupport::RunProcess({ORVANE_SERVICE_BINARY, "run", "companyFreeze"}, dir.path(), env);
  EXPECT_EQ(root.exit_status, 2) << root.out << root.err;
  // The message names the folder with links resolved, so the expected path is resolved too; a
  // temporary folder reached through a link would differ otherwise.
  EXPECT_NE(root.err.find("refusing to run as root in " + std::filesystem::weakly_canonical(dir.path()).string()),
            std::string::npos)
      << root.err;
  // The refusal has to come before the log folders are made: ones made by root would not belong to
  // the service user.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tovrellog"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "binlog"));
}

}  // namespace
