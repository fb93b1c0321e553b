// Termination signals against runs in progress, through a small program over the service's handling.
#include "main/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/announced_runs.h"
#include "support/child_process.h"
#include "support/process.h"
#include "support/test_program.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Occurrences;

// Sends termination signals to a helper program and checks how long it takes to end and what it
// prints on the way. `Start` passes the grace time and the run length, both in milliseconds, and
// waits for "ready"; `StopWith` signals, requires exit status 0 and returns the elapsed time. The
// tests choose the two durations far apart, so that the elapsed time shows which of them ended the
// wait.
class SignalsTest : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> Start(int grace_ms, int run_ms) {
    auto child =
        std::make_unique<ChildProcess>(std::vector<std::string>{testsupport::TestProgram("graceful_stop_prog"),
                                                                std::to_string(grace_ms), std::to_string(run_ms)},
                                       dir_.path());
    EXPECT_TRUE(child->WaitForOutput("ready")) << child->Err();
    return child;
  }
  // Sends `sig` and returns how long the child took to end with status 0.
  std::chrono::milliseconds StopWith(ChildProcess& child, int sig) {
    // The steady clock isn't moved by changes to the system time, and it is read before the signal
    // so that the whole stop is counted.
    const auto sent = std::chrono::steady_clock::now();
    child.Signal(sig);
    EXPECT_EQ(child.Wait(20s), 0) << child.Err();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  }
  testsupport::TempDir dir_{"orvane-signals"};
};

TEST_F(SignalsTest, RunsInProgressEndBeforeTheProcessAndNoNewRunStarts) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    auto child = Start(20000, 700);
    ASSERT_TRUE(child->WaitForOutput("run started", 5s));
    StopWith(*child, sig);
    const std::string out = child->Out();
    EXPECT_GE(Occurrences(out, "run ended"), 1u) << out;
    // Equal counts mean that no run was cut off and none was left open by starting during the
    // stop.
    EXPECT_EQ(Occurrences(out, "run started"), Occurrences(out, "run ended")) << out;
    EXPECT_NE(out.find("stopping: waiting up to 20 s for"), std::string::npos) << out;
  }
}

TEST_F(SignalsTest, AnIdleServiceAndAZeroGraceStopAtOnce) {
  struct Case {
    const char* name;
    int grace_ms;
    int run_ms;
    bool wait_for_a_run;
  };
  // Waiting out either 30 s value would break the 3 s limit below.
  for (const Case c : {Case{"idle", 30000, 0, false}, Case{"zero grace", 0, 30000, true}}) {
    SCOPED_TRACE(c.name);
    auto child = Start(c.grace_ms, c.run_ms);
    if (c.wait_for_a_run) {
      ASSERT_TRUE(child->WaitForOutput("run started", 5s));
    }
    EXPECT_LT(StopWith(*child, SIGTERM), 3s);
    EXPECT_EQ(child->Out().find("run ended"), std::string::npos);
  }
}

TEST_F(SignalsTest, TheGraceTimeBoundsTheWait) {
  // The run would last 30 s and the grace is 0.3 s, so ending within 5 s can only come from the
  // grace time.
  auto child = Start(300, 30000);
  ASSERT_TRUE(child->WaitForOutput("run started", 5s));
  EXPECT_LT(StopWith(*child, SIGTERM), 5s);
  const std::string out = child->Out();
  EXPECT_EQ(out.find("run ended"), std::string::npos);
  EXPECT_NE(out.find("stopping: the grace time ran out with work still in progress"), std::string::npos) << out;
}

TEST_F(SignalsTest, ASecondSignalEndsTheWaitAtOnce) {
  auto child = Start(60000, 60000);
  ASSERT_TRUE(child->WaitForOutput("run started", 5s));
  child->Signal(SIGTERM);
  // The second signal must not go out before the first is being handled; this line is the proof
  // that the wait has begun.
  ASSERT_TRUE(child->WaitForOutput("stopping: waiting up to 60 s"));
  EXPECT_LT(StopWith(*child, SIGINT), 3s);
  EXPECT_EQ(child->Out().find("run ended"), std::string::npos);
}

}  // namespace
