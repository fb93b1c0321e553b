/*
 * Checks that waiting for idle covers work started from inside other work, and that a piece ending
 * in an exception leaves the count of running ones too.
 */
#include "platform/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    // Runs after the inner Start, so the inner piece is counted before the outer one ends.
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

}  // namespace
}  // namespace platform::background
