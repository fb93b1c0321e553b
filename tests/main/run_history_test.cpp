// Run history on a shared database: replicas that run each fire time once, a killed run, the run
// command's own row, a claim the database refuses, and the history command that reads it all back.
#include "main/run_history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "support/announced_runs.h"
#include "support/child_process.h"
#include "support/process.h"
#include "support/service_config.h"
#include "support/test_program.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Occurrences;

class RunHistoryTest : public ::testing::Test {
 protected:
  // A working directory of its own for each replica, every one on the same database.
  std::filesystem::path ReplicaDir(const std::string& name, const std::string& extra = "") {
    const auto dir = root_.path() / name;
    testsupport::WriteServiceConfig(dir, "prod", 1,
                                    "task_run_history = true\n" + extra + testsupport::ServiceDatabaseLines(db_));
    return dir;
  }
  std::unique_ptr<ChildProcess> StartReplica(const std::string& name, int run_ms) {
    auto child =
        std::make_unique<ChildProcess>(std::vector<std::string>{testsupport::TestProgram("replica_prog"),
                                                                std::to_string(offset_ms_), std::to_string(run_ms)},
                                       ReplicaDir(name), std::vector<std::string>{"TZ=Asia/Shanghai"});
    EXPECT_TRUE(child->WaitForOutput("ready")) << child->Err();
    return child;
  }
  bool WaitForRows(const std::string& where, int n) {
    for (int i = 0; i < 1000; ++i) {
      if (std::stoi("0" + db_.QueryValue("SELECT COUNT(*) FROM task_run WHERE " + where)) >= n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  testsupport::ProcessResult Binary(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORVANE_SERVICE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(argv, root_.path() / dir, {"TZ=Asia/Shanghai"});
  }

  testsupport::ScratchDatabase db_{"hist"};
  testsupport::TempDir root_{"orvane-history"};
  // Ten years ahead: the replicas share this faked clock, as machines share the wall time.
  const long long offset_ms_ = 10LL * 365 * 24 * 3600 * 1000;
};

TEST_F(RunHistoryTest, TwoReplicasRunEveryFireTimeExactlyOnce) {
  auto a = StartReplica("a", 0);
  auto b = StartReplica("b", 0);
  ASSERT_TRUE(WaitForRows("end_time IS NOT NULL", 4));
  a->Signal(SIGTERM);
  b->Signal(SIGTERM);
  ASSERT_EQ(a->Wait(), 0) << a->Err();
  ASSERT_EQ(b->Wait(), 0) << b->Err();
  const auto span = db_.QueryRows(
      "SELECT COUNT(*), COUNT(DISTINCT fire_time), TIMESTAMPDIFF(SECOND, MIN(fire_time), MAX(fire_time)) + 1, "
      "SUM(outcome = 'ok') FROM task_run");
  ASSERT_EQ(span.size(), 1u);
  const std::string rows = span[0][0];
  EXPECT_EQ(span[0][1], rows);  // one row per fire time
  EXPECT_EQ(span[0][2], rows);  // and no second left out between the first and the last
  EXPECT_EQ(span[0][3], rows);  // every run ended and said so
  // Each row is one run of the body, in whichever replica won it.
  EXPECT_EQ(std::to_string(Occurrences(a->Out(), "run ended") + Occurrences(b->Out(), "run ended")), rows);
  const std::string log = testsupport::ReadFile(root_.path() / "a" / "tovrellog" / "orvane_task.log") +
                          testsupport::ReadFile(root_.path() / "b" / "tovrellog" / "orvane_task.log");
  EXPECT_GE(Occurrences(log, "skipped: another process has run it"), 1u) << log;
  EXPECT_EQ(db_.QueryValue("SELECT COUNT(*) FROM task_run WHERE host = '' OR pid = 0 OR task_name <> "
                           "'everySecond' OR start_time < fire_time"),
            "0");
}

TEST_F(RunHistoryTest, AKilledRunKeepsItsRowOpenAndTheNextFireTimeRuns) {
  auto killed = StartReplica("killed", 60000);
  ASSERT_TRUE(killed->WaitForOutput("run started", 5s));
  killed->Signal(SIGKILL);
  EXPECT_EQ(killed->Wait(), -1);
  const std::string killed_pid = std::to_string(killed->pid());
  auto next = StartReplica("next", 0);
  ASSERT_TRUE(WaitForRows("pid <> " + killed_pid, 2));
  next->Signal(SIGTERM);
  ASSERT_EQ(next->Wait(), 0) << next->Err();
  EXPECT_EQ(db_.QueryValue("SELECT COUNT(*) FROM task_run WHERE pid = " + killed_pid + " AND end_time IS NOT NULL"),
            "0");
  EXPECT_EQ(db_.QueryValue("SELECT COUNT(*) FROM task_run WHERE pid <> " + killed_pid + " AND outcome <> 'ok'"), "0");
  EXPECT_EQ(db_.QueryValue("SELECT MIN(fire_time) > (SELECT MAX(fire_time) FROM task_run WHERE pid = " + killed_pid +
                           ") FROM task_run WHERE pid <> " + killed_pid),
            "1");

  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const auto history = Binary("next", {"history", "every", "--limit=50"});
  ASSERT_EQ(history.exit_status, 0) << history.err;
  const size_t header = history.out.find("key\thost\tfire time\tstart\tduration\toutcome\terror\n");
  ASSERT_NE(header, std::string::npos) << history.out;
  EXPECT_NE(history.out.find("\nevery\t" + std::string(host) + "\t"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("\t-\tunfinished\t\n"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find(" s\tok\t\n"), std::string::npos) << history.out;
  // Newest first: the killed replica's runs come last, after every run of the next one.
  EXPECT_GT(history.out.find("unfinished"), history.out.rfind("\tok\t")) << history.out;

  const auto json = Binary("next", {"history", "every", "--limit=50", "--json"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("[{\"duration_ms\":", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("\"duration_ms\":null,\"error\":\"\",\"fire_time\":"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"host\":\"" + std::string(host) + "\",\"key\":\"every\",\"outcome\":\"ok\""),
            std::string::npos)
      << json.out;
  const auto typo = Binary("next", {"history", "evrey"});
  EXPECT_EQ(typo.exit_status, 2) << typo.err;
  EXPECT_NE(typo.err.find("history: no task has the key or name \"evrey\"\nknown tasks (key, then name):\n"),
            std::string::npos)
      << typo.err;
}

TEST_F(RunHistoryTest, TheRunCommandRecordsItsRunAndSkipsWhenTheClaimFails) {
  ReplicaDir("run");
  const auto ok =
      testsupport::RunProcess({testsupport::TestProgram("run_command_prog"), "run", "fails"}, root_.path() / "run");
  EXPECT_EQ(ok.exit_status, 1) << ok.err;
  EXPECT_EQ(db_.QueryValue("SELECT CONCAT(task_key, '|', task_name, '|', outcome, '|', error_text) FROM task_run"),
            "用户-->关闭|fails|failed|provider said no");

  // A table of another shape: the claim's insert is refused, so the task must not run.
  ASSERT_TRUE(db_.Exec("DROP TABLE task_run; CREATE TABLE task_run (id BIGINT PRIMARY KEY)"));
  const auto refused =
      testsupport::RunProcess({testsupport::TestProgram("run_command_prog"), "run", "ok"}, root_.path() / "run");
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("task ok at "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find(" skipped: its run could not be claimed in task_run: Error 1054"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "run" / "background-done"));
  const std::string log = testsupport::ReadFile(root_.path() / "run" / "tovrellog" / "orvane_task.log");
  EXPECT_NE(log.find("skipped: its run could not be claimed in task_run"), std::string::npos) << log;
}

// 10 MB of error text with a byte that is not UTF-8: the row is still closed, its error text valid
// UTF-8 and cut to fit the column, with the whole size after the cut.
TEST_F(RunHistoryTest, AHugeErrorTextThatIsNotUtf8StillClosesTheRow) {
  ReplicaDir("hostile");
  const auto r = testsupport::RunProcess({testsupport::TestProgram("run_command_prog"), "run", "hostile"},
                                         root_.path() / "hostile");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.err.find("could not be recorded"), std::string::npos) << r.err.substr(0, 300);
  EXPECT_LT(r.out.size(), size_t{2} << 20);
  const auto rows = db_.QueryRows(
      "SELECT outcome, end_time IS NOT NULL, LENGTH(error_text) <= 65535, LEFT(error_text, 14), RIGHT(error_text, 30) "
      "FROM task_run");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "failed");
  EXPECT_EQ(rows[0][1], "1");
  EXPECT_EQ(rows[0][2], "1");
  EXPECT_EQ(rows[0][3], "bad \xEF\xBF\xBD byte xxx");
  EXPECT_EQ(rows[0][4], std::string(12, 'x') + "… (" + std::to_string((10 << 20) + 13) + " bytes)");
}

TEST_F(RunHistoryTest, HistoryIsStatusOneWhenOff) {
  const auto dir = root_.path() / "off";
  testsupport::WriteServiceConfig(dir, "prod", 1, testsupport::ServiceDatabaseLines(db_));
  const auto r = Binary("off", {"history"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("history: run history is off; set task_run_history = true"), std::string::npos) << r.err;
  EXPECT_EQ(Binary("off", {"history", "--limit", "0"}).exit_status, 2);
}

}  // namespace
