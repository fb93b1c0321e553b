/*
 * Checks how the configuration file is found, parsed and overridden, by calling LoadAppConfig with
 * a null argument against files written into a temporary directory. The fixture makes that
 * directory the working directory and points the system configuration variable below it, so both
 * conf/app.conf and the installed fallback resolve inside it. Working directory and environment
 * belong to the whole process, so the cases cannot run side by side in one process.
 */
#include "platform/config/app_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "support/process.h"

namespace platform::config {
namespace {

// Each case runs in a scratch working directory with the variables cleared.
class AppConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    unsetenv(kConfigFileEnv);
    unsetenv(kRunModeEnv);
    // SetUp only names the etc directory and writes nothing into it, so the fallback finds a file
    // only in a case that puts one there.
    setenv(kSystemConfigDirEnv, (dir_.path() / "etc").c_str(), 1);
  }
  void TearDown() override {
    // Members are destroyed after TearDown, so the process has already left the scratch directory
    // when dir_ goes.
    std::filesystem::current_path(old_cwd_);
    unsetenv(kConfigFileEnv);
    unsetenv(kRunModeEnv);
    unsetenv(kSystemConfigDirEnv);
  }
  testsupport::TempDir dir_;
  std::filesystem::path old_cwd_;
};

TEST_F(AppConfigTest, NoFileGivesAnEmptyConfigurationWithDefaults) {
  auto app = LoadAppConfig(nullptr);
  ASSERT_FALSE(app.err);
  EXPECT_TRUE(app.value.path.empty());
  EXPECT_EQ(app.value.run_mode, "prod");
  EXPECT_EQ(app.value.http_port, 8080);
}

TEST_F(AppConfigTest, TheInstalledConfigurationIsTheLastFallbackAndTheSearchIsNamed) {
  testsupport::WriteFile(dir_.path() / "etc" / "app.conf", "RunMode = installed\n");
  auto app = LoadAppConfig(nullptr);
  ASSERT_FALSE(app.err);
  EXPECT_EQ(app.value.path, dir_.path() / "etc" / "app.conf");
  EXPECT_EQ(app.value.run_mode, "installed");
  testsupport::WriteFile("conf/app.conf", "RunMode = local\n");
  // Both files exist now, and the one under the working directory wins over the installed one.
  EXPECT_EQ(LoadAppConfig(nullptr).value.run_mode, "local");
  const std::string text = NoConfigFileText(nullptr);
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test. The first and last places searched are pinned, and those between are left open.
  EXPECT_EQ(
      text.rfind("no configuration file found; looked for: " + (dir_.path() / "conf" / "app.conf").string() + ", ", 0),
      0u)
      << text;
  EXPECT_TRUE(text.ends_with(", " + (dir_.path() / "etc" / "app.conf").string())) << text;
}

TEST_F(AppConfigTest, ReadsConfAppConfFromTheWorkingDirectory) {
  testsupport::WriteFile("conf/app.conf", "RunMode = dev\nhttpaddr = 127.0.0.1\n[dev]\nhttpport = 9090\n");
  auto app = LoadAppConfig(nullptr);
  ASSERT_FALSE(app.err) << app.err.text();
  // RunMode picks the section: the port comes from [dev], while the address is found at the top
  // level.
  EXPECT_EQ(app.value.run_mode, "dev");
  EXPECT_EQ(app.value.http_addr, "127.0.0.1");
  EXPECT_EQ(app.value.http_port, 9090);
}

TEST_F(AppConfigTest, EnvironmentNamesTheFileAndTheRunMode) {
  testsupport::WriteFile("conf/app.conf", "RunMode = dev\n");
  testsupport::WriteFile("conf/test.app.conf", "httpport = 7070\n");
  testsupport::WriteFile("elsewhere.conf", "httpport = 6060\n");
  setenv(kRunModeEnv, "test", 1);
  auto app = LoadAppConfig(nullptr);
  ASSERT_FALSE(app.err);
  // The variable beats the RunMode = dev in conf/app.conf, and the port then comes from
  // conf/test.app.conf.
  EXPECT_EQ(app.value.run_mode, "test");
  EXPECT_EQ(app.value.http_port, 7070);

  // The run mode variable is still "test" here, so 6060 instead of 7070 shows that a named file
  // takes precedence over conf/test.app.conf.
  setenv(kConfigFileEnv, "elsewhere.conf", 1);
  app = LoadAppConfig(nullptr);
  ASSERT_FALSE(app.err);
  EXPECT_EQ(app.value.http_port, 6060);
}

TEST_F(AppConfigTest, BadFilesAreErrorsNamingThem) {
  testsupport::WriteFile("conf/app.conf", "httpport = eighty\n");
  EXPECT_EQ(LoadAppConfig(nullptr).err.text(), "httpport is not a port number: eighty");
  testsupport::WriteFile("conf/app.conf", "[release\n");
  auto err = LoadAppConfig(nullptr).err;
  EXPECT_NE(err.text().find("app.conf: line 1: unclosed section header"), std::string::npos) << err.text();
}

TEST_F(AppConfigTest, AnUnreadableNamedPathIsAnErrorNamingIt) {
  // Makes "conf" exist as a directory, so the first case fails on the file type and not on a
  // missing path.
  std::filesystem::create_directories("conf");
  struct Case {
    const char* name;
    const char* named;  // the variable's value
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a directory named", "conf", "cannot read conf: not a regular file"},
      {"a missing file named", "missing.conf", "cannot open missing.conf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv(kConfigFileEnv, c.named, 1);
    const auto app = LoadAppConfig(nullptr);
    EXPECT_NE(app.err.text().find(c.expected), std::string::npos) << app.err.text();
  }
}

TEST_F(AppConfigTest, AWorkingDirectoryRemovedUnderTheProcessIsNoFileThere) {
  std::filesystem::create_directories("gone");
  std::filesystem::current_path("gone");
  // POSIX systems let an empty directory be removed while it is the working directory; asking for
  // the current path then fails, and the load has to treat that as finding no file.
  std::filesystem::remove(dir_.path() / "gone");
  const auto app = LoadAppConfig(nullptr);
  EXPECT_FALSE(app.err) << app.err.text();
  EXPECT_TRUE(app.value.path.empty());
}

}  // namespace
}  // namespace platform::config
