// The service binary as operators start it: configuration, HTTP server, signals, start-up failures.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/process.h"
#include "support/service_config.h"

namespace {

using testsupport::ChildProcess;

// Runs the service binary as a child process in a scratch directory and judges it from outside, by
// HTTP answers, printed output and exit status. The fixture owns the database, the directory and
// the port number; `Start` writes a configuration, launches the child and waits for the server's
// announcement, so a test can connect as soon as it has the child. Tests of failing start-ups go
// round `Start` and use `RunProcess`, which hands back the exit status and both output streams.
// The command-line tests use nothing but an empty directory.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFile(dir_.path() / "swagger" / "index.html", "<html>docs</html>");
    // Lies beside the swagger folder, not in it: the target for requests that try to climb out.
    testsupport::WriteFile(dir_.path() / "private.txt", "PRIVATE");
  }

  std::unique_ptr<ChildProcess> Start(const std::string& framework_run_mode) {
    // Port 0: the server takes a free port and says which, so no other test can take it first.
    testsupport::WriteServiceConfig(dir_.path(), framework_run_mode, 0, testsupport::ServiceDatabaseLines(db_));
    auto child = std::make_unique<ChildProcess>(std::vector<std::string>{ORVANE_SERVICE_BINARY}, dir_.path(),
                                                std::vector<std::string>{"TZ=Asia/Shanghai"});
    // Each start overwrites `port_`, so a client has to be built after the `Start` it belongs to.
    port_ = testsupport::ServicePort(*child);
    // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions returning void.
    // After a failed start the child is still returned.
    EXPECT_NE(port_, 0) << child->Out() << child->Err();
    EXPECT_TRUE(child->WaitForOutput("http server Running on 127.0.0.1:" + std::to_string(port_)));
    return child;
  }

  // Fixture members outlive the locals of a test body, so the child is gone before its database
  // and directory are removed.
  testsupport::ScratchDatabase db_{"svc"};
  testsupport::TempDir dir_{"orvane-service"};
  int port_ = 0;
};

TEST_F(ServiceTest, DevModeServesTheSwaggerFolder) {
  auto child = Start("dev");
  httplib::Client client("127.0.0.1", port_);
  auto file = client.Get("/swagger/index.html");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, "<html>docs</html>");
  auto listing = client.Get("/swagger");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  EXPECT_NE(listing->body.find("index.html"), std::string::npos);
  // Plain dots, percent-encoded dots, and a path into another folder. `private.txt` exists from
  // `SetUp`, so its 404 can't come from a missing file.
  for (const char* path : {"/swagger/../private.txt", "/swagger/%2e%2e/private.txt", "/swagger/../conf/app.conf"}) {
    SCOPED_TRACE(path);
    auto res = client.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
  }
}

TEST_F(ServiceTest, OtherModesServeNothing) {
  // "Dev" shows that the mode is compared with its letter case. The page exists on disk in each
  // round, so the 404 comes from the mode.
  for (const char* mode : {"prod", "test", "Dev"}) {
    SCOPED_TRACE(mode);
    auto child = Start(mode);
    httplib::Client client("127.0.0.1", port_);
    for (const char* path : {"/swagger", "/swagger/index.html", "/"}) {
      auto res = client.Get(path);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 404);
    }
  }
}

TEST_F(ServiceTest, StartsTheTaskThreadBesideTheServer) {
  auto child = Start("prod");
  EXPECT_TRUE(child->WaitForOutput("task end"));
  // Copied only after "task end" has been seen, so the positions compared below come from one
  // snapshot that covers the task thread's output.
  const std::string out = child->Out();
  EXPECT_NE(out.find("task start\n"), std::string::npos);
  EXPECT_LT(out.find("task start\n"), out.find("task end\n"));
  EXPECT_NE(out.find("test 模式"), std::string::npos);
}

TEST_F(ServiceTest, TerminationSignalsEndTheProcessWithStatusZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    auto child = Start("dev");
    // Signal only after the task thread has reported its end, so that the exit status is that of a
    // service fully started.
    ASSERT_TRUE(child->WaitForOutput("task end"));
    child->Signal(sig);
    EXPECT_EQ(child->Wait(), 0) << child->Err();
  }
}

TEST_F(ServiceTest, AnAddressInUseEndsStartUpWithAMessage) {
  // Hold the port with a listening socket of our own.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and `bind` takes a free one; `getsockname` reads back which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  testsupport::WriteServiceConfig(dir_.path(), "prod", port, testsupport::ServiceDatabaseLines(db_));
  // Returns with the process's exit status, so our socket has to stay open until here; `close`
  // comes after.
  const auto r = testsupport::RunProcess({ORVANE_SERVICE_BINARY}, dir_.path());
  close(fd);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.err.find("HTTP server cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use"),
            std::string::npos)
      << r.err;
}

TEST_F(ServiceTest, AMissingRunModeSectionIsFatal) {
  // Neither "dev" nor "release" has a section here, only "test" does, so the lookup fails
  // whichever of the two keys is read.
  testsupport::WriteFile(dir_.path() / "conf" / "app.conf",
                         "RunMode = dev\nhttpport = 1\nrun_mode = release\n[test]\n");
  const auto r = testsupport::RunProcess({ORVANE_SERVICE_BINARY}, dir_.path());
  EXPECT_EQ(r.exit_status, 2);
  // Compared whole: this line must be the only thing on the error stream.
  EXPECT_EQ(r.err, "配置文件读取错误 not exist section\n");
  EXPECT_EQ(r.out.find("task start"), std::string::npos);
}

TEST_F(ServiceTest, AnUnreadableConfigurationPathIsFatal) {
  // Two different failures: a directory exists but can't be read as a file, while `none.conf`
  // isn't there at all.
  std::filesystem::create_directories(dir_.path() / "conf" / "dir.conf");
  for (const char* path : {"conf/dir.conf", "conf/none.conf"}) {
    SCOPED_TRACE(path);
    const auto r =
        testsupport::RunProcess({ORVANE_SERVICE_BINARY}, dir_.path(), {std::string("ORVANE_CONFIG_FILE=") + path});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("task start"), std::string::npos);
  }
}

TEST(CommandLineTest, HelpNamesEveryCommandVariableFileAndStatus) {
  testsupport::TempDir dir("orvane-help");
  const auto r = testsupport::RunProcess({ORVANE_SERVICE_BINARY, "--help"}, dir.path());
  for (const char* part : {"schedule [--from", "run KEY", "history [KEY] [--limit N]", "check ", "ORVANE_CONFIG_FILE",
                           "ORVANE_RUNMODE", "TZ ", "SSL_CERT_FILE", "conf/app.conf", "tovrellog/orvane_task.log",
                           "binlog/binlog.log", "Exit statuses:", "  0  ", "  1  ", "  2  "}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
}

TEST(CommandLineTest, HelpVersionAndUnknownCommands) {
  testsupport::TempDir dir("orvane-cli");
  // `out` and `err` are the beginnings expected of the two streams, not their whole text.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  };
  // The directory holds no configuration, so these answers, the one about the unknown task key
  // included, have to come without one.
  const std::vector<Case> cases = {
      {{"--help"}, 0, "usage: orvane-task", ""},
      {{"check", "extra"}, 2, "", "usage: orvane-task"},
      {{"--version"}, 0, "orvane-task " ORVANE_VERSION "\n", ""},
      {{"frobnicate"}, 2, "", "usage: orvane-task"},
      {{"run"}, 2, "", "usage: orvane-task"},
      {{"run", "noSuchTask"}, 2, "", "run: no task has the key or name \"noSuchTask\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {ORVANE_SERVICE_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = testsupport::RunProcess(argv, dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    // `rfind` with position 0 can match only at the start, which makes it a "starts with" test; an
    // empty prefix matches any text.
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

}  // namespace
