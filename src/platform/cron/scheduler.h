// Cron-style tasks and the scheduler that fires them: one thread sleeping until the earliest next run
// time, each due run started on a thread of its own without waiting for earlier runs.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cron/cron_spec.h"
#include "platform/error.h"
#include "platform/time/time_source.h"

namespace platform::cron {

using TaskFunction = std::function<Error()>;

struct TaskError {
  TimePoint time;  // the task's next run time when the error was kept
  std::string text;
};

// How long runs took, as a cumulative histogram: counts[i] holds the runs of at most kBounds[i]
// seconds; runs longer than the last bound count only in `count`.
struct DurationHistogram {
  static constexpr std::array<double, 10> kBounds = {0.1, 0.5, 1, 5, 10, 30, 60, 300, 900, 3600};
  std::array<uint64_t, kBounds.size()> counts = {};
  uint64_t count = 0;
  double sum_seconds = 0;
};

// How the last run that ended went.
enum class RunOutcome { kSucceeded, kFailed };

// A scheduled task. Thread-safe: `mu_` guards the run times, the error list, the run counters, what
// the last runs left (duration, outcome, histogram) and the removed flag; name, spec, schedule and
// function never change after creation.
class Task {
 public:
  static constexpr size_t kMaxErrors = 100;
  // An error text is kept as valid UTF-8 of at most this many bytes, a cut's "… (N bytes)" included:
  // room for a peer's text as the error texts quote it, with the words around it.
  static constexpr size_t kMaxErrorText = 8 * 1024;
  // The kept texts of one task together stay within this many bytes; an error that would pass it is
  // not kept, as one past the hundredth is not.
  static constexpr size_t kMaxErrorBytes = 64 * 1024;

  Task(std::string name, std::string spec, Schedule schedule, TaskFunction function);

  const std::string& name() const { return name_; }
  const std::string& spec() const { return spec_; }
  const Schedule& schedule() const { return schedule_; }

  std::optional<TimePoint> next() const;
  std::optional<TimePoint> previous() const;
  std::vector<TaskError> errors() const;

  // One run on the calling thread: calls the function, counts the run and keeps its error, if any.
  Error Run();

 private:
  friend class Scheduler;

  // A fire time its gate could not claim: counted as a run started and failed, `text` kept.
  void countFailedClaim(std::string_view text);
  // The end of a run, `took` long or (a failed claim) of no length; `err` its error, if any. Called
  // with `mu_` held.
  void countEnd(TimePoint end, std::optional<std::chrono::duration<double>> took, const Error& err);
  // A fire time not run, counted under `reason`. Called with `mu_` held.
  void countSkipped(std::string_view reason);
  // Keeps `text` when the count and the byte bound allow. Called with `mu_` held.
  void keepError(TimePoint time, std::string_view text);

  const std::string name_;
  const std::string spec_;
  const Schedule schedule_;
  const TaskFunction function_;

  mutable std::mutex mu_;
  std::optional<TimePoint> next_;
  std::optional<TimePoint> previous_;
  std::vector<TaskError> errors_;
  size_t error_bytes_ = 0;  // the sizes of the kept texts, together
  uint64_t runs_started_ = 0;
  uint64_t runs_failed_ = 0;
  std::optional<TimePoint> last_success_;  // when the last run without an error ended
  bool removed_ = false;                   // replaced in the table: never started again
  int in_progress_ = 0;                    // runs started and not ended, claims included
  int executing_ = 0;                      // runs whose function has not returned yet
  std::optional<std::chrono::duration<double>> last_duration_;
  std::optional<RunOutcome> last_outcome_;
  std::optional<TimePoint> last_failure_;
  DurationHistogram durations_;
  std::map<std::string, uint64_t, std::less<>> skipped_;  // fire times not run, by reason
};

// The reasons a fire time is not run, as the skip counts name them.
inline constexpr std::string_view kSkipOverlap = "overlap";
inline constexpr std::string_view kSkipClaimedElsewhere = "claimed elsewhere";
inline constexpr std::string_view kSkipClaimFailed = "claim failed";

// What the scheduler knows of one task at one moment, for status pages and metrics.
struct TaskStatus {
  std::string key;
  std::string name;
  std::string spec;
  std::optional<TimePoint> previous_run;
  std::optional<TimePoint> next_run;
  uint64_t runs_started = 0;  // since the process started
  uint64_t runs_failed = 0;
  std::vector<TaskError> errors;  // the kept ones, oldest first
  std::optional<TimePoint> last_success;
  std::map<std::string, uint64_t, std::less<>> skipped = {};  // fire times not run, by reason; none: empty
  int running = 0;  // runs whose function is executing now; claims still asked or ending skipped not
  std::optional<std::chrono::duration<double>> last_duration =
      {};                                       // of the last run that ended; none for a failed claim
  std::optional<RunOutcome> last_outcome = {};  // of the last run that ended
  std::optional<TimePoint> last_failure = {};   // when the last failed run ended
  DurationHistogram durations = {};             // of every run whose function ran
};

// What a gate says of one fire time. kRun: this process runs it. kSkip: another one has it; counted
// as skipped, "claimed elsewhere". kFailed: the gate could not tell (its store is down); the fire time
// is not run and counts as a failed run whose error is `err`, and as skipped, "claim failed".
// kOverlap: an earlier run of the task is still going elsewhere; skipped, "overlap", as one here is.
struct RunClaim {
  enum Kind { kRun, kSkip, kFailed, kOverlap };
  Kind kind = kRun;
  Error err;
};

// Decides, on a run's own thread before the task's function is called, whether this process runs
// that fire time, and hears how the run ended. Lets a store outside the scheduler (a table shared by
// several processes) make sure each fire time runs once. Called from many run threads at once.
class RunGate {
 public:
  virtual ~RunGate() = default;
  // Unless kRun, the function is not called and Finished is not called.
  virtual RunClaim Claim(const std::string& key, const Task& task, TimePoint fire_time) = 0;
  virtual void Finished(const std::string& key, const Task& task, TimePoint fire_time, const Error& err) = 0;
};

// What a task keeps of an error text: valid UTF-8, within Task::kMaxErrorText bytes. A kept text
// comes back unchanged, so a reader may apply it again to texts of any origin.
std::string KeptErrorText(std::string_view text);

// Parses `spec`; the error names the spec and what is wrong with it.
Result<std::shared_ptr<Task>> NewTask(std::string name, std::string spec, TaskFunction function);

// Which tasks never start a run while an earlier run of theirs is in progress in this process.
struct OverlapRule {
  bool all = false;
  std::set<std::string, std::less<>> keys = {};
  bool Applies(std::string_view key) const { return all || keys.contains(key); }
};

// Hears of a fire time not run because of overlap. Called with the task's lock held: it must not call
// back into the scheduler.
using SkipListener = std::function<void(const std::string& key, TimePoint fire_time)>;

// Thread-safe: `table_mu_` (reader-writer) guards the table and, on its write side, the recomputation
// of next run times; `state_mu_` guards the started/stopping flags, the gate, the overlap rule, the hooks and
// the thread handle; the run counter has its own lock (runs end on their own threads, after a Stop too).
class Scheduler {
 public:
  // `time` gives the run times and the waits for them; none: the process's time.
  explicit Scheduler(std::shared_ptr<TimeSource> time = nullptr);
  ~Scheduler();  // stops the thread; runs already started go on to their end
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Enters `task` under `key`, replacing (for good) a task entered under it before.
  void AddTask(const std::string& key, std::shared_ptr<Task> task);
  // Starts the scheduler's thread the first time; later calls do nothing.
  void Start();
  // Runs started from now on ask `gate` first; set it before Start.
  void SetRunGate(std::shared_ptr<RunGate> gate);
  // Starts no further run, ever, and ends the scheduler's thread; runs in progress go on.
  void Stop();
  // The tasks whose due runs are skipped while an earlier one is in progress, and who hears of each
  // skip; set both before Start. None by default: runs overlap.
  void SetNoOverlap(OverlapRule rule, SkipListener listener);
  // Called once on the scheduler's thread when it starts, after the first next run times are known
  // and before the first wait. Set before Start.
  void OnStart(std::function<void()> hook);
  // Starts one run of the task under `key` now, for `fire_time`, as a scheduled run: through the gate
  // and the overlap rule, counted among the runs in progress; its run times stay as they are.
  // `claimed` is called on the run's thread once the gate has given the fire time to this process.
  // false when there is no such task or the scheduler is stopping.
  bool StartRunNow(const std::string& key, TimePoint fire_time, std::function<void()> claimed = {});

  // Scheduled runs whose function has not returned yet.
  int RunsInProgress() const;
  // Blocks until no scheduled run is in progress or `limit` has passed; true when none is.
  bool WaitForRuns(std::chrono::milliseconds limit) const;

  std::shared_ptr<Task> Find(const std::string& key) const;
  std::vector<std::string> Keys() const;
  // Every task of the table, in key order.
  std::vector<TaskStatus> Status() const;

 private:
  // Counts the runs in progress. Shared with the run threads, which may outlive the scheduler.
  struct RunCounter {
    mutable std::mutex mu;  // guards `running`
    mutable std::condition_variable idle;
    int running = 0;
    void finish();  // one run fewer
  };
  struct Entry {
    std::string key;
    std::shared_ptr<Task> task;
  };

  void loop();
  bool stopping();
  void recomputeAll(TimePoint now);
  std::vector<Entry> takeSnapshot() const;
  void startDue(const std::vector<Entry>& snapshot, TimePoint waited_for);
  void startRun(const Entry& entry, TimePoint fire_time, std::function<void()> claimed = {});
  // The body of a run's thread: the gate's claim, the run, the gate's hearing of its end.
  static void runOnThisThread(const std::shared_ptr<RunCounter>& counter, const std::shared_ptr<RunGate>& gate,
                              const Entry& entry, TimePoint fire_time, const std::function<void()>& claimed);

  const std::shared_ptr<TimeSource> time_;
  const std::unique_ptr<Waiter> waiter_;  // on `time_`, declared after it: destroyed before it
  const std::shared_ptr<RunCounter> runs_ = std::make_shared<RunCounter>();
  mutable std::shared_mutex table_mu_;
  std::map<std::string, std::shared_ptr<Task>> table_;

  std::mutex state_mu_;
  bool started_ = false;
  bool stopping_ = false;
  std::shared_ptr<RunGate> gate_;
  OverlapRule no_overlap_;
  SkipListener on_skip_;
  std::function<void()> on_start_;
  std::thread thread_;
};

// The process's scheduler, used by the service's task table.
Scheduler& DefaultScheduler();

}  // namespace platform::cron
