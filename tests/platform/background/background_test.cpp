#include "platform/background/background.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace platform::background {
namespace {

TEST(BackgroundTest, WaitIdleWaitsForWorkStartedMeanwhile) {
  std::atomic<int> done{0};
  Start([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ++done;
    });
    ++done;
  });
  WaitIdle();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(Running(), 0);
}

TEST(BackgroundTest, AThrowingPieceStillCountsAsFinished) {
  Start([] { throw std::runtime_error("boom"); });
  EXPECT_TRUE(WaitIdleFor(std::chrono::seconds(5)));
}

TEST(BackgroundTest, WaitIdleForGivesUpAtItsLimit) {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  Start([&] {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return released; });
  });
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitIdleFor(std::chrono::milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
  EXPECT_EQ(Running(), 1);
  {
    std::lock_guard lock(mu);
    released = true;
  }
  cv.notify_all();
  EXPECT_TRUE(WaitIdleFor(std::chrono::seconds(10)));
  EXPECT_EQ(Running(), 0);
}

// In a child process whose address space has no room for another thread's stack: the work must still
// be done, on the caller's thread, before Start returns. Exit status 0 when it was.
[[noreturn]] void StartWithoutRoomForAThread() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit limit{used + (1u << 20), used + (1u << 20)};  // a thread stack takes 8 MiB
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
  const auto caller = std::this_thread::get_id();
  std::thread::id ran_on;
  Start([&] { ran_on = std::this_thread::get_id(); });
  _exit(ran_on == caller && Running() == 0 ? 0 : 1);
}

TEST(BackgroundTest, WithoutAThreadTheWorkRunsInTheCaller) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no cached thread stacks to reuse
  EXPECT_EXIT(StartWithoutRoomForAThread(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace platform::background
