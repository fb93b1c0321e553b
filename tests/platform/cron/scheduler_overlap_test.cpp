// Tasks that must not overlap: a due run is skipped while an earlier run of the same task still
// goes, counted and heard of; tasks not listed overlap as before. Also the start hook and a run
// started out of schedule, which the catch-up of missed runs builds on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cron/scheduler.h"
#include "support/manual_clock.h"

namespace platform::cron {
namespace {

using namespace std::chrono_literals;

// A task body that stalls until released, as a run waiting on a peer that does not answer does.
struct Stall {
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  int finished = 0;
  bool released = false;

  TaskFunction Body() {
    return [this] {
      std::unique_lock lock(mu);
      ++started;
      cv.notify_all();
      cv.wait_for(lock, 10s, [this] { return released; });
      ++finished;
      cv.notify_all();
      return Error();
    };
  }
  bool WaitStarted(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return started >= n; });
  }
  void Release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
  int Started() {
    std::lock_guard lock(mu);
    return started;
  }
};

TimePoint At(int h, int mi, int s) { return FromLocal(2031, 3, 10, h, mi, s); }

TaskStatus StatusOf(const Scheduler& scheduler, const std::string& key) {
  for (auto& s : scheduler.Status()) {
    if (s.key == key) return s;
  }
  ADD_FAILURE() << "no task " << key;
  return {};
}

class OverlapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::UseTimeZone("Asia/Shanghai");
    clock_->Set(At(6, 59, 30));  // in the zone just set
  }
  std::shared_ptr<testsupport::ManualClock> clock_ = std::make_shared<testsupport::ManualClock>(TimePoint{});
  Stall listed_;
  Stall free_;
  std::mutex heard_mu_;
  std::vector<std::pair<std::string, TimePoint>> heard_;
  Scheduler scheduler_{clock_};  // declared last: stopped before the stalls go
};

TEST_F(OverlapTest, AListedTaskSkipsItsDueRunWhileTheEarlierOneStalls) {
  auto listed = NewTask("oneMinute", "0 */1 7-23 * * * ", listed_.Body());
  auto free = NewTask("free", "0 */1 7-23 * * * ", free_.Body());
  ASSERT_FALSE(listed.err || free.err);
  scheduler_.AddTask("oneMinute", listed.value);
  scheduler_.AddTask("free", free.value);
  scheduler_.SetNoOverlap({.keys = {"oneMinute"}}, [this](const std::string& key, TimePoint fire_time) {
    std::lock_guard lock(heard_mu_);
    heard_.push_back({key, fire_time});
  });
  scheduler_.Start();

  ASSERT_EQ(clock_->FireNext(), At(7, 0, 0));
  ASSERT_TRUE(listed_.WaitStarted(1));
  ASSERT_TRUE(free_.WaitStarted(1));
  ASSERT_EQ(clock_->FireNext(), At(7, 1, 0));  // the 07:00 runs outlast their minute
  ASSERT_TRUE(free_.WaitStarted(2));           // not listed: overlaps, as always
  EXPECT_EQ(listed_.Started(), 1);
  {
    std::lock_guard lock(heard_mu_);
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0].first, "oneMinute");
    EXPECT_EQ(heard_[0].second, At(7, 1, 0));
  }
  const TaskStatus held = StatusOf(scheduler_, "oneMinute");
  EXPECT_EQ(held.runs_started, 1u);
  EXPECT_EQ(held.skipped, (std::map<std::string, uint64_t, std::less<>>{{"overlap", 1}}));
  EXPECT_TRUE(StatusOf(scheduler_, "free").skipped.empty());

  listed_.Release();
  free_.Release();
  ASSERT_TRUE(scheduler_.WaitForRuns(10s));
  ASSERT_EQ(clock_->FireNext(), At(7, 2, 0));  // the stall is over: the next one runs
  ASSERT_TRUE(listed_.WaitStarted(2));
  ASSERT_TRUE(scheduler_.WaitForRuns(10s));
  EXPECT_EQ(StatusOf(scheduler_, "oneMinute").skipped.at("overlap"), 1u);
}

TEST_F(OverlapTest, TheStartHookRunsOnceAndARunNowKeepsTheSchedule) {
  auto task = NewTask("companyTryOut", "0 5 0 * * *", free_.Body());
  ASSERT_FALSE(task.err);
  scheduler_.AddTask("companyTryOut", task.value);
  std::mutex mu;
  std::vector<std::optional<TimePoint>> next_at_start;
  std::vector<TimePoint> claimed;
  scheduler_.OnStart([&] {
    std::lock_guard lock(mu);
    next_at_start.push_back(scheduler_.Find("companyTryOut")->next());
  });
  EXPECT_FALSE(scheduler_.StartRunNow("nothing", At(0, 5, 0)));
  scheduler_.Start();
  ASSERT_TRUE(clock_->NextSleep());
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(next_at_start, (std::vector<std::optional<TimePoint>>{FromLocal(2031, 3, 11, 0, 5, 0)}));
  }
  free_.Release();
  ASSERT_TRUE(scheduler_.StartRunNow("companyTryOut", At(0, 5, 0), [&] {
    std::lock_guard lock(mu);
    claimed.push_back(At(0, 5, 0));
  }));
  ASSERT_TRUE(scheduler_.WaitForRuns(10s));
  EXPECT_EQ(free_.Started(), 1);
  EXPECT_EQ(claimed.size(), 1u);
  EXPECT_EQ(task.value->next(), FromLocal(2031, 3, 11, 0, 5, 0));
  EXPECT_EQ(task.value->previous(), std::nullopt);
}

}  // namespace
}  // namespace platform::cron
