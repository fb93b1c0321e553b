// Cron-style tasks and the scheduler that fires them: one thread sleeping until the earliest next run
// time, each due run started on a thread of its own without waiting for earlier runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cron/cron_spec.h"
#include "platform/cron/wait_clock.h"
#include "platform/error.h"

namespace platform::cron {

using TaskFunction = std::function<Error()>;

struct TaskError {
  TimePoint time;  // the task's next run time when the error was kept
  std::string text;
};

// A scheduled task. Thread-safe: `mu_` guards the run times, the error list and the removed flag;
// name, spec, schedule and function never change after creation.
class Task {
 public:
  static constexpr size_t kMaxErrors = 100;

  Task(std::string name, std::string spec, Schedule schedule, TaskFunction function);

  const std::string& name() const { return name_; }
  const std::string& spec() const { return spec_; }
  const Schedule& schedule() const { return schedule_; }

  std::optional<TimePoint> next() const;
  std::optional<TimePoint> previous() const;
  std::vector<TaskError> errors() const;

  // One run on the calling thread: calls the function and keeps its error, if any.
  Error Run();

 private:
  friend class Scheduler;

  const std::string name_;
  const std::string spec_;
  const Schedule schedule_;
  const TaskFunction function_;

  mutable std::mutex mu_;
  std::optional<TimePoint> next_;
  std::optional<TimePoint> previous_;
  std::vector<TaskError> errors_;
  bool removed_ = false;  // replaced in the table: never started again
};

// Parses `spec`; the error names the spec and what is wrong with it.
Result<std::shared_ptr<Task>> NewTask(std::string name, std::string spec, TaskFunction function);

// Thread-safe: `table_mu_` (reader-writer) guards the table and, on its write side, the recomputation
// of next run times; `state_mu_` guards the started/stopping flags and the thread handle.
class Scheduler {
 public:
  explicit Scheduler(std::shared_ptr<WaitClock> clock = std::make_shared<RealWaitClock>());
  ~Scheduler();  // stops the thread; runs already started go on to their end
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Enters `task` under `key`, replacing (for good) a task entered under it before.
  void AddTask(const std::string& key, std::shared_ptr<Task> task);
  // Starts the scheduler's thread the first time; later calls do nothing.
  void Start();

  std::shared_ptr<Task> Find(const std::string& key) const;
  std::vector<std::string> Keys() const;

 private:
  void Loop();
  void RecomputeAll(TimePoint now);
  std::vector<std::shared_ptr<Task>> Snapshot() const;
  void StartDue(const std::vector<std::shared_ptr<Task>>& snapshot, TimePoint waited_for);

  const std::shared_ptr<WaitClock> clock_;
  mutable std::shared_mutex table_mu_;
  std::map<std::string, std::shared_ptr<Task>> table_;

  std::mutex state_mu_;
  bool started_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// The process's scheduler, used by the service's task table.
Scheduler& DefaultScheduler();

}  // namespace platform::cron
