/*
 * Runs a scheduler against a manual clock and checks when tasks fire, on which threads, and what
 * their status and errors then hold. A task function made by Recording writes the clock's time
 * into a shared Runs object, which the test reads back. The usual order is StartAt, Add, Start,
 * then FireNext to move the clock to the next fire time. Runs happen on other threads, so a test
 * waits on Runs or on WaitForRuns before it looks at results. The last test uses the real clock
 * instead.
 */
#include "platform/cron/scheduler.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/peer_text.h"
#include "support/manual_clock.h"

namespace platform::cron {
namespace {

using namespace std::chrono_literals;
using testsupport::ManualClock;

// Reads the fields in the process's current time zone, so the zone must be set first. FromLocal
// takes whole seconds, which is why the milliseconds are added afterwards: 0, 4, 59, 600 is 600 ms
// past 00:04:59.
TimePoint At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return FromLocal(y, mo, d, h, mi, s) + std::chrono::milliseconds(ms);
}

// What the runs of a task saw. Shared with the run threads, which may outlive a test's locals.
struct Runs {
  // A run thread holds this while it changes the fields below and gives it up while it waits on
  // cv.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<TimePoint> started;  // the clock's time when each run began
  // Two runs on one thread would leave one entry. An id can be used again once its thread has
  // ended, so the size proves separate threads only while the runs are still alive.
  std::set<std::thread::id> threads;
  int running = 0;
  int finished = 0;
  // The peak of running. It stays after the runs end, so an overlap can be checked late.
  int most_at_once = 0;
  bool released = true;  // runs return at once unless a test holds them

  // Returns false after 10 s without n starts. The condition is tested before the first wait, so
  // runs that began before the call count too.
  bool WaitStarted(size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return started.size() >= n; });
  }
  // Here n is a total since the object was made, not since the last call. A run is counted before
  // its function returns, so the scheduler may not have recorded its outcome yet; tests that read
  // the outcome also poll or call WaitForRuns.
  bool WaitFinished(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return finished >= n; });
  }
  // Call this before the run is due: a run that has already passed its wait is not held back.
  void Hold() {
    std::lock_guard lock(mu);
    released = false;
  }
  // Lets the held runs go, and later ones too, until Hold is called again.
  void Release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
};

// The returned function owns shares of runs and clock, so both stay alive for a run that ends
// after the test. The same result is returned by each run; the default, an empty Error, means
// success.
TaskFunction Recording(std::shared_ptr<Runs> runs, std::shared_ptr<TimeSource> clock, Error result = {}) {
  return [runs, clock, result] {
    std::unique_lock lock(runs->mu);
    runs->started.push_back(clock->Now());
    runs->threads.insert(std::this_thread::get_id());
    // The increment comes first, so a lone run gives a peak of 1 and a second one that overlaps it
    // gives 2.
    runs->most_at_once = std::max(runs->most_at_once, ++runs->running);
    runs->cv.notify_all();
    // Waiting releases the mutex, so another run can enter and a test can read the counts while
    // this one is held. The time limit lets the thread end even if a failed test never calls
    // Release.
    runs->cv.wait_for(lock, 10s, [&] { return runs->released; });
    --runs->running;
    ++runs->finished;
    runs->cv.notify_all();
    return result;
  };
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A bad spec is
// therefore marked as a failure, but the test goes on with whatever value came back.
std::shared_ptr<Task> MustTask(const std::string& name, const std::string& spec, TaskFunction f) {
  auto t = NewTask(name, spec, std::move(f));
  EXPECT_FALSE(t.err) << t.err.text();
  return t.value;
}

// The pointers are null until StartAt is called, so each test calls it before Add or any use of
// the scheduler.
class SchedulerTest : public ::testing::Test {
 protected:
  // Specs are matched against local time, so the expected times hold only in a fixed zone. This
  // one has no daylight saving in 2021, so a day is always 24 hours here.
  void SetUp() override { testsupport::UseTimeZone("Asia/Shanghai"); }

  // May be called again for another case; the loops below reset scheduler_ first, so the old
  // scheduler is gone before its clock is replaced.
  void StartAt(TimePoint t) {
    clock_ = std::make_shared<ManualClock>(t);
    scheduler_ = std::make_unique<Scheduler>(clock_);
  }

  // The key serves as the task's name as well. Adding under a key already in use replaces that
  // task, which the replacement test relies on.
  std::shared_ptr<Runs> Add(const std::string& key, const std::string& spec, Error result = {}) {
    auto runs = std::make_shared<Runs>();
    scheduler_->AddTask(key, MustTask(key, spec, Recording(runs, clock_, result)));
    return runs;
  }

  // Declared before scheduler_, so it is destroyed after it.
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<Scheduler> scheduler_;
};

TEST_F(SchedulerTest, FirstRunIsTheFirstMatchingWholeSecondAfterTheStart) {
  struct Case {
    const char* name;
    TimePoint start;
    TimePoint first_run;
  };
  // From 00:04:59.600 the matching second is still 400 ms ahead. At 00:05:00.200 it began 200 ms
  // ago, so the first run falls on the next day.
  const std::vector<Case> cases = {
      {"00:04:59.600", At(2021, 3, 9, 0, 4, 59, 600), At(2021, 3, 9, 0, 5, 0)},
      {"00:05:00.200", At(2021, 3, 9, 0, 5, 0, 200), At(2021, 3, 10, 0, 5, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAt(c.start);
    auto runs = Add("companyTryOut", "0 5 0 * * *");
    scheduler_->Start();
    EXPECT_EQ(clock_->FireNext(), c.first_run);
    ASSERT_TRUE(runs->WaitFinished(1));
    EXPECT_EQ(runs->started, std::vector<TimePoint>{c.first_run});
    // By the end of the run the fire time has moved into previous() and next() already points a
    // day ahead.
    EXPECT_EQ(scheduler_->Find("companyTryOut")->previous(), c.first_run);
    EXPECT_EQ(scheduler_->Find("companyTryOut")->next(), c.first_run + 24h);
    scheduler_.reset();
  }
}

TEST_F(SchedulerTest, RunsFollowTheSpecDayAfterDay) {
  struct Case {
    const char* spec;
    TimePoint start;
    std::vector<TimePoint> runs;
  };
  // The fields are second, minute, hour, day, month and weekday, with 0 for Sunday; a trailing
  // blank is accepted. 9 March 2021 is a Tuesday, so the first Sunday is the 14th. Hour ranges
  // include their last hour: 23:59 still runs under 7-23, and the next run is 07:00 the day after.
  const std::vector<Case> cases = {
      {"0 0 12 * * 0 ",
       At(2021, 3, 9, 0, 0, 0),
       {At(2021, 3, 14, 12, 0, 0), At(2021, 3, 21, 12, 0, 0), At(2021, 3, 28, 12, 0, 0)}},
      {"0 30 08 * * *",
       At(2021, 3, 9, 9, 0, 0),
       {At(2021, 3, 10, 8, 30, 0), At(2021, 3, 11, 8, 30, 0), At(2021, 3, 12, 8, 30, 0)}},
      {"0 */1 7-23 * * * ",
       At(2021, 3, 9, 23, 57, 30),
       {At(2021, 3, 9, 23, 58, 0), At(2021, 3, 9, 23, 59, 0), At(2021, 3, 10, 7, 0, 0), At(2021, 3, 10, 7, 1, 0)}},
      {"0 0 11-19/1 * * * ",
       At(2021, 3, 9, 18, 30, 0),
       {At(2021, 3, 9, 19, 0, 0), At(2021, 3, 10, 11, 0, 0), At(2021, 3, 10, 12, 0, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    StartAt(c.start);
    auto runs = Add("task", c.spec);
    scheduler_->Start();
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(clock_->FireNext(), c.runs[i]);
      // A run reads the clock when it begins, so it has to finish before the clock moves on;
      // otherwise it could record the next fire time instead of its own.
      ASSERT_TRUE(runs->WaitFinished(static_cast<int>(i) + 1));
    }
    EXPECT_EQ(runs->started, c.runs);
    scheduler_.reset();
  }
}

// Both tasks record into one Runs object, so its counts cover the pair. Holding them keeps both
// threads alive, which makes two distinct ids proof of two threads.
TEST_F(SchedulerTest, TasksDueInTheSameSecondStartTogetherOnTheirOwnThreads) {
  StartAt(At(2021, 3, 9, 11, 0, 30));
  auto shared = std::make_shared<Runs>();
  shared->Hold();  // neither run can end before both have started
  scheduler_->AddTask("getLzProductDetail",
                      MustTask("getLzProductDetail", "0 5 11-19/1 * * * ", Recording(shared, clock_)));
  scheduler_->AddTask("getLzProductPriceProduct",
                      MustTask("getLzProductPriceProduct", "0 5 11-19/1 * * * ", Recording(shared, clock_)));
  scheduler_->Start();
  EXPECT_EQ(clock_->FireNext(), At(2021, 3, 9, 11, 5, 0));
  ASSERT_TRUE(shared->WaitStarted(2));
  {
    std::lock_guard lock(shared->mu);
    EXPECT_EQ(shared->running, 2);
    EXPECT_EQ(shared->threads.size(), 2u);
    EXPECT_EQ(shared->started, (std::vector<TimePoint>{At(2021, 3, 9, 11, 5, 0), At(2021, 3, 9, 11, 5, 0)}));
  }
  shared->Release();
  ASSERT_TRUE(shared->WaitFinished(2));
  EXPECT_EQ(scheduler_->Find("getLzProductDetail")->next(), At(2021, 3, 9, 12, 5, 0));
}

TEST_F(SchedulerTest, ALongRunOverlapsTheNextRunOfTheSameTask) {
  StartAt(At(2021, 3, 9, 6, 59, 30));
  auto runs = Add("oneMinute", "0 */1 7-23 * * * ");
  runs->Hold();  // the 07:00 run lasts 90 seconds: past 07:01, until 07:01:30
  scheduler_->Start();
  EXPECT_EQ(clock_->FireNext(), At(2021, 3, 9, 7, 0, 0));
  ASSERT_TRUE(runs->WaitStarted(1));
  // Firing again while the first run is still held shows that the scheduler does not wait for a
  // task's earlier run.
  EXPECT_EQ(clock_->FireNext(), At(2021, 3, 9, 7, 1, 0));
  ASSERT_TRUE(runs->WaitStarted(2));
  {
    std::lock_guard lock(runs->mu);
    EXPECT_EQ(runs->running, 2);
    EXPECT_EQ(runs->finished, 0);
  }
  // Stops short of the 07:02 fire time, so no third run joins the two.
  clock_->Set(At(2021, 3, 9, 7, 1, 30));
  runs->Release();
  ASSERT_TRUE(runs->WaitFinished(2));
  EXPECT_EQ(runs->most_at_once, 2);
}

TEST_F(SchedulerTest, KeepsTheFirstHundredErrors) {
  const TimePoint start = At(2021, 3, 9, 10, 0, 0);
  StartAt(start);
  auto runs = Add("failing", "* * * * * *", Error("refused"));
  scheduler_->Start();
  const auto task = scheduler_->Find("failing");
  // Five more failures than the limit, so the last five must leave the kept list as it was.
  for (int i = 1; i <= 105; ++i) {
    ASSERT_EQ(clock_->FireNext(), start + std::chrono::seconds(i));
    ASSERT_TRUE(runs->WaitFinished(i));
    // The error is kept just after the function returns; let it land before the next fire time.
    const size_t expected = std::min<size_t>(i, Task::kMaxErrors);
    for (int spin = 0; spin < 10000 && task->errors().size() < expected; ++spin) std::this_thread::sleep_for(1ms);
  }
  const auto errors = task->errors();
  ASSERT_EQ(errors.size(), Task::kMaxErrors);
  // Entry i comes from the run at start + (i + 1) s, when the next run was one second later. Entry
  // 0 thus has 10:00:02 and entry 99 has 10:01:41; had the newest errors been kept instead, these
  // times would be later.
  for (size_t i = 0; i < errors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(errors[i].text, "refused");
    // The time kept is the task's next run time when the run ended.
    EXPECT_EQ(errors[i].time, start + std::chrono::seconds(i + 2));
  }
}

TEST_F(SchedulerTest, SuccessfulRunsKeepNoError) {
  StartAt(At(2021, 3, 9, 10, 0, 0));
  auto runs = Add("fine", "* * * * * *");
  scheduler_->Start();
  clock_->FireNext();
  ASSERT_TRUE(runs->WaitFinished(1));
  EXPECT_TRUE(scheduler_->Find("fine")->errors().empty());
}

TEST_F(SchedulerTest, AnExceptionFromARunIsKeptAsItsError) {
  StartAt(At(2021, 3, 9, 10, 0, 0));
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The return type must be written out: a body that only throws would be deduced as void.
  scheduler_->AddTask("throws", MustTask("throws", "* * * * * *", [done]() -> Error {
                        done->store(true);
                        throw std::runtime_error("bad row");
                      }));
  scheduler_->Start();
  clock_->FireNext();
  // This task does not use Runs, so there is nothing to wait on; the list is polled for up to 10
  // s.
  for (int i = 0; i < 1000 && scheduler_->Find("throws")->errors().empty(); ++i) std::this_thread::sleep_for(10ms);
  const auto errors = scheduler_->Find("throws")->errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "task throws threw: bad row");
}

TEST_F(SchedulerTest, AddingUnderAnExistingKeyReplacesTheTaskForGood) {
  struct Case {
    const char* name;
    bool replace_after_start;
  };
  for (const Case c : {Case{"before start", false}, Case{"while running", true}}) {
    SCOPED_TRACE(c.name);
    StartAt(At(2021, 3, 9, 10, 0, 0));
    auto old_runs = Add("key", "* * * * * *");
    if (c.replace_after_start) {
      scheduler_->Start();
      // Makes sure the scheduler is already asleep until the old task's fire time, so the
      // replacement has to change a wait in progress.
      ASSERT_EQ(clock_->NextSleep(), At(2021, 3, 9, 10, 0, 1));
    }
    auto new_runs = Add("key", "0 * * * * *");
    // In the second case the scheduler is already running, and this call must change nothing.
    scheduler_->Start();
    // With the old task still in the table this would be 10:00:01.
    EXPECT_EQ(clock_->FireNext(), At(2021, 3, 9, 10, 1, 0));
    EXPECT_EQ(clock_->FireNext(), At(2021, 3, 9, 10, 2, 0));
    ASSERT_TRUE(new_runs->WaitFinished(2));
    EXPECT_TRUE(old_runs->started.empty());
    EXPECT_EQ(scheduler_->Keys(), std::vector<std::string>{"key"});
    scheduler_.reset();
  }
}

TEST_F(SchedulerTest, ATaskAddedAfterTheStartIsScheduledFromThatMoment) {
  StartAt(At(2021, 3, 9, 10, 0, 0));
  auto daily = Add("daily", "0 30 0 * * *");
  scheduler_->Start();
  ASSERT_EQ(clock_->NextSleep(), At(2021, 3, 10, 0, 30, 0));
  // The scheduler is asleep until 00:30 the next day. Adding a task must cut that sleep short, and
  // its first run is counted from 10:00:20, which gives 10:01:00.
  clock_->Set(At(2021, 3, 9, 10, 0, 20));
  auto minutely = Add("minutely", "0 * * * * *");
  EXPECT_EQ(clock_->FireNext(), At(2021, 3, 9, 10, 1, 0));
  ASSERT_TRUE(minutely->WaitFinished(1));
  EXPECT_TRUE(daily->started.empty());
}

TEST_F(SchedulerTest, StartTwiceStartsOneThread) {
  StartAt(At(2021, 3, 9, 10, 0, 0));
  auto runs = Add("every", "* * * * * *");
  scheduler_->Start();
  scheduler_->Start();
  EXPECT_EQ(clock_->FireNext(), At(2021, 3, 9, 10, 0, 1));
  EXPECT_EQ(clock_->FireNext(), At(2021, 3, 9, 10, 0, 2));
  ASSERT_TRUE(runs->WaitFinished(2));
  // The wait above ends at two runs, so this gives a surplus run from a second thread time to show
  // up.
  std::this_thread::sleep_for(20ms);
  std::lock_guard lock(runs->mu);
  EXPECT_EQ(runs->started.size(), 2u);
}

TEST_F(SchedulerTest, NextRunIsComputedFromTheTimeWaitedFor) {
  // The wake-up comes 2.5 s late (a stalled machine): each missed second still runs, once.
  const TimePoint start = At(2021, 3, 9, 10, 0, 0);
  StartAt(start);
  auto runs = Add("every", "* * * * * *");
  scheduler_->Start();
  ASSERT_EQ(clock_->NextSleep(), start + 1s);
  // Jumps over the fire times at 1, 2 and 3 s in one move. Counting on from the time waited for
  // reaches each of them; counting from the clock would go straight to 4 s.
  clock_->Set(start + 3500ms);
  ASSERT_EQ(clock_->NextSleep(), start + 4s);
  ASSERT_TRUE(runs->WaitFinished(3));
  std::vector<TimePoint> seen;
  {
    std::lock_guard lock(runs->mu);
    seen = runs->started;
  }
  // The number is checked rather than the times, because the late runs record the clock's 3.5 s
  // and not their fire times.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(scheduler_->Find("every")->previous(), start + 3s);
}

TEST_F(SchedulerTest, NothingToRunSleepsForTenYears) {
  struct Case {
    const char* name;
    const char* spec;  // nullptr: empty table
  };
  // 30 February never comes, so that task is in the table but has no next run time.
  for (const Case c : {Case{"empty table", nullptr}, Case{"no next run time", "0 0 0 30 2 *"}}) {
    SCOPED_TRACE(c.name);
    const TimePoint start = At(2021, 3, 9, 10, 0, 0);
    StartAt(start);
    if (c.spec) Add("never", c.spec);
    scheduler_->Start();
    const auto deadline = clock_->NextSleep();
    ASSERT_TRUE(deadline);
    // A lower bound of ten years of 365 days, which also holds if leap days are counted.
    EXPECT_GE(*deadline - start, std::chrono::hours(24 * 3650));
    if (c.spec) {
      EXPECT_FALSE(scheduler_->Find("never")->next().has_value());
    }
    scheduler_.reset();
  }
}

TEST_F(SchedulerTest, StatusCountsRunsFailuresAndTheLastSuccess) {
  const TimePoint start = At(2021, 3, 9, 10, 0, 0);
  StartAt(start);
  (void)testsupport::UseManualClock(start);  // a run's end is read from the process clock
  auto fails = Add("fails", "* * * * * *", Error("refused"));
  auto fine = Add("fine", "*/2 * * * * *");
  Add("never", "0 0 0 30 2 *");
  scheduler_->Start();
  for (int i = 1; i <= 2; ++i) ASSERT_EQ(clock_->FireNext(), start + std::chrono::seconds(i));
  ASSERT_TRUE(fails->WaitFinished(2));
  ASSERT_TRUE(fine->WaitFinished(1));
  ASSERT_TRUE(scheduler_->WaitForRuns(10s));
  const auto status = scheduler_->Status();
  // Undone before the assertions below, since a failed ASSERT leaves the test at once.
  platform::SetTimeSource(nullptr);
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0].key, "fails");
  EXPECT_EQ(status[0].spec, "* * * * * *");
  EXPECT_EQ(status[0].runs_started, 2u);
  EXPECT_EQ(status[0].runs_failed, 2u);
  EXPECT_EQ(status[0].errors.size(), 2u);
  EXPECT_FALSE(status[0].last_success);
  EXPECT_EQ(status[0].previous_run, start + 2s);
  EXPECT_EQ(status[0].next_run, start + 3s);
  EXPECT_EQ(status[1].key, "fine");
  EXPECT_EQ(status[1].runs_started, 1u);
  EXPECT_EQ(status[1].runs_failed, 0u);
  // The process clock was never moved, so the end of the run reads as start although the
  // scheduler's clock stands at start + 2 s.
  EXPECT_EQ(status[1].last_success, start);
  EXPECT_EQ(status[2].key, "never");
  EXPECT_EQ(status[2].runs_started, 0u);
  EXPECT_FALSE(status[2].previous_run);
  EXPECT_FALSE(status[2].next_run);
}

// A run's length is read on the process clock: here each run moves it 3 s on, the first run
// succeeding and the second failing. The status shows the run in progress while it is, then each
// run's length, outcome and bucket.
TEST_F(SchedulerTest, StatusShowsTheRunInProgressAndWhatTheLastRunLeft) {
  const TimePoint start = At(2021, 3, 9, 10, 0, 0);
  StartAt(start);
  // Set an hour ahead of the scheduler's clock, so a time taken from the wrong clock would show in
  // the results.
  auto process = testsupport::UseManualClock(start + 1h);
  auto runs = std::make_shared<Runs>();
  auto fail_next = std::make_shared<std::atomic<bool>>(false);
  auto record = Recording(runs, clock_);
  scheduler_->AddTask("timed", MustTask("timed", "* * * * * *", [=]() -> Error {
                        // Comes before the recording, so once WaitStarted returns the 3 s have
                        // passed and the held run moves the clock no further.
                        process->Advance(3s);
                        (void)record();  // its result is the one given: none
                        return fail_next->load() ? Error("refused") : Error();
                      }));
  runs->Hold();
  scheduler_->Start();
  ASSERT_TRUE(clock_->FireNext());
  ASSERT_TRUE(runs->WaitStarted(1));
  auto status = scheduler_->Status();
  EXPECT_EQ(status[0].running, 1);
  EXPECT_FALSE(status[0].last_outcome);
  EXPECT_FALSE(status[0].last_duration);
  runs->Release();
  ASSERT_TRUE(scheduler_->WaitForRuns(10s));
  status = scheduler_->Status();
  EXPECT_EQ(status[0].running, 0);
  EXPECT_EQ(status[0].last_outcome, RunOutcome::kSucceeded);
  ASSERT_TRUE(status[0].last_duration);
  EXPECT_EQ(status[0].last_duration->count(), 3.0);
  EXPECT_FALSE(status[0].last_failure);
  // Cumulative: not in the buckets up to 1 s, in every one from 5 s on.
  const DurationHistogram& h = status[0].durations;
  EXPECT_EQ(h.counts, (std::array<uint64_t, 10>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(h.count, 1u);
  EXPECT_EQ(h.sum_seconds, 3.0);

  // The first run has ended by now, so only the second can see the change.
  fail_next->store(true);
  ASSERT_TRUE(clock_->FireNext());
  ASSERT_TRUE(runs->WaitFinished(2));
  ASSERT_TRUE(scheduler_->WaitForRuns(10s));
  status = scheduler_->Status();
  platform::SetTimeSource(nullptr);
  EXPECT_EQ(status[0].last_outcome, RunOutcome::kFailed);
  // Two runs of 3 s each put the second end 6 s after the process clock's start; the last success
  // stays at the end of the first run.
  EXPECT_EQ(status[0].last_failure, start + 1h + 6s);
  EXPECT_EQ(status[0].last_success, start + 1h + 3s);
  EXPECT_EQ(status[0].durations.count, 2u);
  EXPECT_EQ(status[0].durations.sum_seconds, 6.0);
  // Index 3 is the 5 s bucket, the first one that a 3 s run fits in.
  EXPECT_EQ(status[0].durations.counts[3], 2u);
}

TEST_F(SchedulerTest, StopStartsNoNewRunAndRunsInProgressAreAwaited) {
  StartAt(At(2021, 3, 9, 10, 0, 0));
  auto runs = Add("every", "* * * * * *");
  runs->Hold();
  scheduler_->Start();
  EXPECT_TRUE(scheduler_->WaitForRuns(0ms));  // idle: nothing to wait for
  ASSERT_TRUE(clock_->FireNext());
  ASSERT_TRUE(runs->WaitStarted(1));
  scheduler_->Stop();
  // Passes 10:00:02 to 10:00:05, four fire times, while the 10:00:01 run is still held.
  clock_->Set(At(2021, 3, 9, 10, 0, 5));  // fire times pass while stopped: none starts
  EXPECT_EQ(scheduler_->RunsInProgress(), 1);
  EXPECT_FALSE(scheduler_->WaitForRuns(20ms));
  runs->Release();
  EXPECT_TRUE(scheduler_->WaitForRuns(10s));
  EXPECT_EQ(scheduler_->RunsInProgress(), 0);
  std::lock_guard lock(runs->mu);
  EXPECT_EQ(runs->started.size(), 1u);
}

// Lets the odd seconds through and records what it was told (run threads come in any order).
class OddSecondGate final : public RunGate {
 public:
  // For 10:00:01 the answer is kRun, for 10:00:02 it is kSkip. The error beside it stays empty, as
  // neither answer is a failure.
  RunClaim Claim(const std::string& key, const Task&, TimePoint fire_time) override {
    std::lock_guard lock(mu);
    claimed.insert(key + "@" + platform::FormatDateTime(fire_time));
    return {platform::ToLocal(fire_time).second % 2 == 1 ? RunClaim::kRun : RunClaim::kSkip, {}};
  }
  // The text of err goes into the entry, so the test can see that the gate is given the function's
  // own result.
  void Finished(const std::string& key, const Task&, TimePoint fire_time, const Error& err) override {
    std::lock_guard lock(mu);
    finished.insert(key + "@" + platform::FormatDateTime(fire_time) + ":" + err.text());
  }
  std::mutex mu;
  std::set<std::string> claimed;
  std::set<std::string> finished;
};

TEST_F(SchedulerTest, AGateDecidesEachRunAndHearsItsEnd) {
  StartAt(At(2021, 3, 9, 10, 0, 0));
  auto gate = std::make_shared<OddSecondGate>();
  scheduler_->SetRunGate(gate);
  auto runs = Add("k", "* * * * * *", Error("no"));
  scheduler_->Start();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(clock_->FireNext());
  // Three fire times, of which two are odd seconds, so two runs are expected.
  ASSERT_TRUE(runs->WaitFinished(2));
  ASSERT_TRUE(scheduler_->WaitForRuns(10s));
  std::lock_guard lock(gate->mu);
  EXPECT_EQ(gate->claimed,
            (std::set<std::string>{"k@2021-03-09 10:00:01", "k@2021-03-09 10:00:02", "k@2021-03-09 10:00:03"}));
  EXPECT_EQ(gate->finished, (std::set<std::string>{"k@2021-03-09 10:00:01:no", "k@2021-03-09 10:00:03:no"}));
  // The skipped fire time leaves no error behind.
  EXPECT_EQ(scheduler_->Find("k")->errors().size(), 2u);
}

// A store that cannot be asked (a database that is down): the fire time is not run, and counts as a
// failed run whose error is the gate's.
class UnreachableGate final : public RunGate {
 public:
  RunClaim Claim(const std::string&, const Task&, TimePoint) override {
    return {RunClaim::kFailed, Error("Error 2002 (HY000): Can't connect to server")};
  }
  // Counted so that the test can show a failed claim is not followed by this call.
  void Finished(const std::string&, const Task&, TimePoint, const Error&) override { ++finished; }
  std::atomic<int> finished{0};
};

TEST_F(SchedulerTest, AClaimThatFailsIsAFailedRunWithTheGatesError) {
  StartAt(At(2021, 3, 9, 10, 0, 0));
  auto gate = std::make_shared<UnreachableGate>();
  scheduler_->SetRunGate(gate);
  auto runs = Add("k", "* * * * * *");
  scheduler_->Start();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(clock_->FireNext());
    ASSERT_TRUE(scheduler_->WaitForRuns(10s));  // each claim ends before the next fire time moves on
  }
  const auto status = scheduler_->Status();
  ASSERT_EQ(status.size(), 1u);
  // A failed claim counts as a run started and failed, even though the task's function was never
  // called.
  EXPECT_EQ(status[0].runs_started, 2u);
  EXPECT_EQ(status[0].runs_failed, 2u);
  EXPECT_FALSE(status[0].last_success);
  ASSERT_EQ(status[0].errors.size(), 2u);
  EXPECT_EQ(status[0].errors[0].text, "Error 2002 (HY000): Can't connect to server");
  EXPECT_EQ(status[0].errors[0].time, At(2021, 3, 9, 10, 0, 2));  // the next run time, as for every error
  EXPECT_TRUE(runs->started.empty());
  EXPECT_EQ(gate->finished, 0);
  // A failure that never ran the function: no run in progress, no length, nothing in the histogram.
  EXPECT_EQ(status[0].running, 0);
  EXPECT_EQ(status[0].last_outcome, RunOutcome::kFailed);
  EXPECT_TRUE(status[0].last_failure);
  EXPECT_FALSE(status[0].last_duration);
  EXPECT_EQ(status[0].durations.count, 0u);
}

// An error text of 10 MB with a byte that is not UTF-8 (a provider's message quoted whole): what is
// kept is valid UTF-8, each text cut to its bound, the list bounded in bytes; every run still counts.
TEST_F(SchedulerTest, HugeAndInvalidErrorTextsAreKeptValidAndBounded) {
  StartAt(At(2021, 3, 9, 10, 0, 0));
  // The byte 0xff never occurs in valid UTF-8. The x's number 10 × 1,048,576, and with the 21
  // bytes before them the text has 10,485,781 bytes.
  const std::string huge = "provider: bad \xff byte " + std::string(10 << 20, 'x');
  auto runs = Add("hostile", "* * * * * *", Error(huge));
  scheduler_->Start();
  constexpr int kRuns = 12;
  for (int i = 1; i <= kRuns; ++i) {
    ASSERT_TRUE(clock_->FireNext());
    ASSERT_TRUE(runs->WaitFinished(i));
  }
  ASSERT_TRUE(scheduler_->WaitForRuns(10s));
  for (int spin = 0; spin < 10000 && scheduler_->Status()[0].runs_failed < kRuns; ++spin) {
    std::this_thread::sleep_for(1ms);  // the run counts its failure just after the function returns
  }
  const auto status = scheduler_->Status();
  EXPECT_EQ(status[0].runs_failed, static_cast<uint64_t>(kRuns));
  ASSERT_FALSE(status[0].errors.empty());
  EXPECT_LT(status[0].errors.size(), static_cast<size_t>(kRuns));  // the byte bound came first
  size_t total = 0;
  for (const auto& e : status[0].errors) {
    EXPECT_EQ(platform::ValidUtf8(e.text), e.text);
    // The bad byte has become EF BF BD, the UTF-8 form of the replacement character U+FFFD.
    // Searching back from position 0 can match only at the start.
    EXPECT_EQ(e.text.rfind("provider: bad \xEF\xBF\xBD byte xxx", 0), 0u);
    EXPECT_LE(e.text.size(), Task::kMaxErrorText);
    EXPECT_EQ(KeptErrorText(e.text), e.text);  // what is kept passes the bound again unchanged
    // A shortened text still tells the size of the original, here " (10485781 bytes)".
    EXPECT_NE(e.text.find(" (" + std::to_string(huge.size()) + " bytes)"), std::string::npos);
    total += e.text.size();
  }
  EXPECT_LE(total, Task::kMaxErrorBytes);
}

TEST(SchedulerRealClockTest, FiresEverySecondOnTheWallClock) {
  auto runs = std::make_shared<Runs>();
  auto clock = std::make_shared<RealTimeSource>();
  Scheduler scheduler(clock);
  scheduler.AddTask("every", MustTask("every", "* * * * * *", Recording(runs, clock)));
  scheduler.Start();
  ASSERT_TRUE(runs->WaitFinished(2));
  std::lock_guard lock(runs->mu);
  // A third run may begin before the lock is taken, so the count is a minimum.
  ASSERT_GE(runs->started.size(), 2u);
  // Each run starts at (or just after) a whole second, one second after the one before.
  const auto whole = [](TimePoint t) { return std::chrono::floor<std::chrono::seconds>(t); };
  // Rounded down because a start may come a few milliseconds late: 5.003 s and 6.001 s are 998 ms
  // apart, but their whole seconds differ by exactly 1.
  EXPECT_EQ(whole(runs->started[1]) - whole(runs->started[0]), 1s);
}

}  // namespace
}  // namespace platform::cron
