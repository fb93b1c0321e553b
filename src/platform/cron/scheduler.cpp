/*
 * Runs tasks at the times their cron specs give. One loop thread sorts the tasks by next fire
 * time, sleeps until the earliest and starts the due ones on detached threads, where an optional
 * gate first decides whether the run may go ahead. Adding a task to a started scheduler wakes the
 * loop, which works out the fire times afresh. Locks nest in one order: the table's, then a
 * task's, then the scheduler's state or the run counter. Stop ends the loop but not the runs,
 * which WaitForRuns waits for.
 */
#include "platform/cron/scheduler.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/base/no_destructor.h"
#include "platform/text/peer_text.h"

namespace platform::cron {

Task::Task(std::string name, std::string spec, Schedule schedule, TaskFunction function)
    : name_(std::move(name)), spec_(std::move(spec)), schedule_(schedule), function_(std::move(function)) {}

std::optional<TimePoint> Task::next() const {
  std::lock_guard lock(mu_);
  return next_;
}

std::optional<TimePoint> Task::previous() const {
  std::lock_guard lock(mu_);
  return previous_;
}

std::vector<TaskError> Task::errors() const {
  std::lock_guard lock(mu_);
  return errors_;
}

Error Task::Run() {
  // The process's time, as the run's end has always been read: a test's manual clock moves both.
  const TimePoint start = platform::Now();
  {
    std::lock_guard lock(mu_);
    ++runs_started_;
    ++executing_;
  }
  Error err;
  // An exception escaping a run thread would end the whole process; keep it as the run's error.
  try {
    // No lock is held here, so the task's status can be read during a long run, with executing_
    // counting this call.
    err = function_();
  } catch (const std::exception& e) {
    err = Error(std::string("task ") + name_ + " threw: " + e.what());
  } catch (...) {
    err = Error(std::string("task ") + name_ + " threw");
  }
  const TimePoint end = platform::Now();
  std::lock_guard lock(mu_);
  --executing_;
  if (err) {
    ++runs_failed_;
    keepError(next_.value_or(TimePoint{}), err.text());
  } else {
    last_success_ = end;
  }
  countEnd(end, end - start, err);
  return err;
}

void Task::countFailedClaim(std::string_view text) {
  std::lock_guard lock(mu_);
  ++runs_started_;
  ++runs_failed_;
  keepError(next_.value_or(TimePoint{}), text);
  // The function never ran: a failure without a duration, and nothing for the histogram.
  countEnd(platform::Now(), std::nullopt, Error(std::string(text)));
}

// The caller holds the task's lock. A run adds one to each bucket whose bound it does not exceed,
// so the counts are cumulative; one longer than every bound shows only in the total count and the
// sum.
void Task::countEnd(TimePoint end, std::optional<std::chrono::duration<double>> took, const Error& err) {
  last_outcome_ = err ? RunOutcome::kFailed : RunOutcome::kSucceeded;
  if (err) last_failure_ = end;
  last_duration_.reset();
  if (!took) return;
  // A clock set back during a run would give a negative length; such a run counts as instant.
  const double seconds = std::max(0.0, took->count());
  last_duration_ = std::chrono::duration<double>(seconds);
  for (size_t i = 0; i < DurationHistogram::kBounds.size(); ++i) {
    if (seconds <= DurationHistogram::kBounds[i]) ++durations_.counts[i];
  }
  ++durations_.count;
  durations_.sum_seconds += seconds;
}

void Task::countSkipped(std::string_view reason) {
  auto it = skipped_.find(reason);
  if (it == skipped_.end()) it = skipped_.emplace(std::string(reason), 0).first;
  ++it->second;
}

void Task::keepError(TimePoint time, std::string_view text) {
  if (errors_.size() >= kMaxErrors) return;
  // An error text may quote a peer whole (megabytes, stray bytes); what stays for the life of the
  // process, and is shown on status pages, must be small and valid UTF-8.
  std::string kept = KeptErrorText(text);
  // The first errors are kept, not the latest. One that would pass the byte budget is dropped
  // whole, yet a shorter one after it may still fit.
  if (error_bytes_ + kept.size() > kMaxErrorBytes) return;
  error_bytes_ += kept.size();
  errors_.push_back({time, std::move(kept)});
}

std::string KeptErrorText(std::string_view text) {
  constexpr size_t kCutNote = 32;  // "… (", up to 20 digits, " bytes)"
  // Only a head of the text can be kept: validating megabytes to keep 8 KiB would hold the task's
  // lock, and so the scheduler, for nothing. The note gives the size of the whole text.
  const std::string valid = platform::ValidUtf8(text.substr(0, Task::kMaxErrorText + 1));
  if (text.size() <= Task::kMaxErrorText && valid.size() <= Task::kMaxErrorText) return valid;
  return platform::Bounded(valid, Task::kMaxErrorText - kCutNote, std::max(text.size(), valid.size()));
}

Result<std::shared_ptr<Task>> NewTask(std::string name, std::string spec, TaskFunction function) {
  auto parsed = ParseSpec(spec);
  if (parsed.err) return {nullptr, parsed.err};
  return {std::make_shared<Task>(std::move(name), std::move(spec), parsed.value, std::move(function)), {}};
}

// Members are initialised in the order of their declaration, so time_ must stay declared before
// waiter_, which is made from it. A null source means the process's own time.
Scheduler::Scheduler(std::shared_ptr<TimeSource> time)
    : time_(time ? std::move(time) : ProcessTime()), waiter_(time_->NewWaiter()) {}

Scheduler::~Scheduler() { Stop(); }

// The thread is moved out under the lock and joined outside it, because the loop needs the same
// lock to see stopping_. The flag is set before the wake, so the woken loop finds it. A second
// call finds no thread to join. The start hook must not call this, as the loop thread cannot join
// itself.
void Scheduler::Stop() {
  std::thread thread;
  {
    std::lock_guard lock(state_mu_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  waiter_->Wake();
  if (thread.joinable()) thread.join();
}

bool Scheduler::stopping() {
  std::lock_guard lock(state_mu_);
  return stopping_;
}

void Scheduler::SetRunGate(std::shared_ptr<RunGate> gate) {
  std::lock_guard lock(state_mu_);
  gate_ = std::move(gate);
}

int Scheduler::RunsInProgress() const {
  std::lock_guard lock(runs_->mu);
  return runs_->running;
}

// Returns false if runs remain at the limit. True means idle at that moment only: unless the
// scheduler was stopped, a new run may start right after.
bool Scheduler::WaitForRuns(std::chrono::milliseconds limit) const {
  std::unique_lock lock(runs_->mu);
  return runs_->idle.wait_for(lock, limit, [this] { return runs_->running == 0; });
}

void Scheduler::AddTask(const std::string& key, std::shared_ptr<Task> task) {
  {
    std::lock_guard task_lock(task->mu_);
    task->next_ = NextRun(task->schedule_, time_->Now());
  }
  {
    std::unique_lock lock(table_mu_);
    auto& slot = table_[key];
    // A snapshot may still hold the replaced task; the mark keeps startDue from starting it.
    // Adding the same task again under its key leaves it unmarked.
    if (slot && slot != task) {
      std::lock_guard old_lock(slot->mu_);
      slot->removed_ = true;
    }
    slot = std::move(task);
  }
  bool started;
  {
    std::lock_guard lock(state_mu_);
    started = started_;
  }
  if (started) waiter_->Wake();
}

void Scheduler::Start() {
  std::lock_guard lock(state_mu_);
  if (started_ || stopping_) return;
  started_ = true;
  thread_ = std::thread([this] { loop(); });
}

std::shared_ptr<Task> Scheduler::Find(const std::string& key) const {
  std::shared_lock lock(table_mu_);
  auto it = table_.find(key);
  return it == table_.end() ? nullptr : it->second;
}

std::vector<std::string> Scheduler::Keys() const {
  std::shared_lock lock(table_mu_);
  std::vector<std::string> keys;
  for (const auto& [key, task] : table_) keys.push_back(key);
  return keys;
}

void Scheduler::recomputeAll(TimePoint now) {
  std::unique_lock lock(table_mu_);
  for (auto& [key, task] : table_) {
    std::lock_guard task_lock(task->mu_);
    task->next_ = NextRun(task->schedule_, now);
  }
}

// Each task's row is consistent, being copied under that task's lock, but the rows may come from
// slightly different moments.
std::vector<TaskStatus> Scheduler::Status() const {
  std::shared_lock lock(table_mu_);
  std::vector<TaskStatus> status;
  for (const auto& [key, task] : table_) {
    std::lock_guard task_lock(task->mu_);
    status.push_back({.key = key,
                      .name = task->name_,
                      .spec = task->spec_,
                      .previous_run = task->previous_,
                      .next_run = task->next_,
                      .runs_started = task->runs_started_,
                      .runs_failed = task->runs_failed_,
                      .errors = task->errors_,
                      .last_success = task->last_success_,
                      .skipped = task->skipped_,
                      .running = task->executing_,
                      .last_duration = task->last_duration_,
                      .last_outcome = task->last_outcome_,
                      .last_failure = task->last_failure_,
                      .durations = task->durations_});
  }
  return status;
}

std::vector<Scheduler::Entry> Scheduler::takeSnapshot() const {
  std::vector<std::pair<std::optional<TimePoint>, Entry>> entries;
  {
    std::shared_lock lock(table_mu_);
    for (const auto& [key, task] : table_) entries.push_back({task->next(), {key, task}});
  }
  // Earliest first; tasks without a next run time last.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (!a.first || !b.first) return a.first.has_value() && !b.first.has_value();
    return *a.first < *b.first;
  });
  std::vector<Entry> snapshot;
  for (auto& e : entries) snapshot.push_back(std::move(e.second));
  return snapshot;
}

void Scheduler::startDue(const std::vector<Entry>& snapshot, TimePoint waited_for) {
  // The read side keeps a replacement from slipping in between the check and the start.
  std::shared_lock lock(table_mu_);
  for (const auto& entry : snapshot) {
    Task& task = *entry.task;
    std::lock_guard task_lock(task.mu_);
    // The snapshot is sorted, so the first task with another time ends the pass: with 10:00:00,
    // 10:00:00 and 10:00:05 and a wait for 10:00:00, two are handled and the third stops the loop.
    if (!task.next_ || *task.next_ != waited_for) break;
    if (task.removed_) continue;
    startRun(entry, waited_for);
    task.previous_ = task.next_;
    // Counts from the fire time, not the clock, so a late pass jumps over nothing: an every-second
    // task due at 10:00:00 and handled at 10:00:03 gets 10:00:01 next. The time moves on even when
    // startRun skipped the run.
    task.next_ = NextRun(task.schedule_, waited_for);
  }
}

// Works only with what it is handed, not with the scheduler object, since a detached run can
// outlive it; the entry's shared pointer keeps the task alive. The gate and `claimed` are called
// outside Run's catch blocks and must not throw.
void Scheduler::runOnThisThread(const std::shared_ptr<RunCounter>& counter, const std::shared_ptr<RunGate>& gate,
                                const Entry& entry, TimePoint fire_time, const std::function<void()>& claimed) {
  Task& task = *entry.task;
  const RunClaim claim = gate ? gate->Claim(entry.key, task, fire_time) : RunClaim{};
  if (claim.kind == RunClaim::kRun) {
    if (claimed) claimed();
    const Error err = task.Run();  // the run keeps its own error
    if (gate) gate->Finished(entry.key, task, fire_time, err);
  } else if (claim.kind == RunClaim::kFailed) {
    task.countFailedClaim(claim.err.text());
  }
  {
    std::lock_guard lock(task.mu_);
    --task.in_progress_;
    if (claim.kind == RunClaim::kSkip) task.countSkipped(kSkipClaimedElsewhere);
    if (claim.kind == RunClaim::kFailed) task.countSkipped(kSkipClaimFailed);
    if (claim.kind == RunClaim::kOverlap) task.countSkipped(kSkipOverlap);
  }
  // Comes last, so that once WaitForRuns returns true the task's own counts are already final.
  counter->finish();
}

void Scheduler::SetNoOverlap(OverlapRule rule, SkipListener listener) {
  std::lock_guard lock(state_mu_);
  no_overlap_ = std::move(rule);
  on_skip_ = std::move(listener);
}

void Scheduler::OnStart(std::function<void()> hook) {
  std::lock_guard lock(state_mu_);
  on_start_ = std::move(hook);
}

// True means that the key was found and no stop was seen, not that the function will run: the
// overlap rule or the gate can still skip it. The task's previous and next times stay as they are.
bool Scheduler::StartRunNow(const std::string& key, TimePoint fire_time, std::function<void()> claimed) {
  std::shared_lock lock(table_mu_);
  const auto it = table_.find(key);
  if (it == table_.end()) return false;
  {
    std::lock_guard state_lock(state_mu_);
    if (stopping_) return false;
  }
  std::lock_guard task_lock(it->second->mu_);
  startRun({key, it->second}, fire_time, std::move(claimed));
  return true;
}

void Scheduler::RunCounter::finish() {
  std::lock_guard lock(mu);
  if (--running == 0) idle.notify_all();
}

// Called with the task's lock held.
void Scheduler::startRun(const Entry& entry, TimePoint fire_time, std::function<void()> claimed) {
  std::shared_ptr<RunGate> gate;
  bool no_overlap;
  SkipListener on_skip;
  {
    std::lock_guard lock(state_mu_);
    if (stopping_) return;  // a stop that came during the wait: no new run
    gate = gate_;
    no_overlap = no_overlap_.Applies(entry.key);
    on_skip = on_skip_;
  }
  Task& task = *entry.task;
  // Checked and counted under the task's lock, so two fire times cannot both see no run in progress.
  if (no_overlap && task.in_progress_ > 0) {
    task.countSkipped(kSkipOverlap);
    // The listener runs with the task's lock held, so it must return quickly and not ask for this
    // task's state.
    if (on_skip) on_skip(entry.key, fire_time);
    return;
  }
  {
    // Counted before the thread exists, or the run could finish first and WaitForRuns could miss
    // it.
    std::lock_guard lock(runs_->mu);
    ++runs_->running;
  }
  // Covers the claim too, unlike executing_, so a run waiting on its gate already counts as an
  // overlap.
  ++task.in_progress_;
  try {
    std::thread(runOnThisThread, runs_, gate, entry, fire_time, std::move(claimed)).detach();
  } catch (const std::system_error& e) {
    --task.in_progress_;
    runs_->finish();
    task.keepError(fire_time, std::string("cannot start a run: ") + e.what());
  }
}

void Scheduler::loop() {
  constexpr auto kTenYears = std::chrono::hours(24 * 3653);
  // Time may have passed between AddTask and Start; fire times gone by in between are not made up.
  recomputeAll(time_->Now());
  std::function<void()> on_start;
  {
    std::lock_guard lock(state_mu_);
    on_start = on_start_;
  }
  if (on_start) on_start();
  while (!stopping()) {
    const auto snapshot = takeSnapshot();
    const std::optional<TimePoint> first = snapshot.empty() ? std::nullopt : snapshot.front().task->next();
    // With nothing to run the wait is ten years, 3653 days being 10 times 365.25 rounded up; a
    // wake ends it early.
    const TimePoint deadline = first ? *first : time_->Now() + kTenYears;
    const bool table_changed = waiter_->WaitUntil(deadline);
    if (stopping()) return;
    if (table_changed) {
      recomputeAll(time_->Now());
      continue;
    }
    if (first) startDue(snapshot, deadline);
  }
}

Scheduler& DefaultScheduler() {
  static NoDestructor<Scheduler> scheduler;  // detached runs may still read the table while the process exits
  return *scheduler;
}

}  // namespace platform::cron
