#include "platform/cron/scheduler.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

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
  Error err;
  // An exception escaping a run thread would end the whole process; keep it as the run's error.
  try {
    err = function_();
  } catch (const std::exception& e) {
    err = Error(std::string("task ") + name_ + " threw: " + e.what());
  } catch (...) {
    err = Error(std::string("task ") + name_ + " threw");
  }
  if (err) {
    std::lock_guard lock(mu_);
    if (errors_.size() < kMaxErrors) errors_.push_back({next_.value_or(TimePoint{}), err.text()});
  }
  return err;
}

Result<std::shared_ptr<Task>> NewTask(std::string name, std::string spec, TaskFunction function) {
  auto parsed = ParseSpec(spec);
  if (parsed.err) return {nullptr, parsed.err};
  return {std::make_shared<Task>(std::move(name), std::move(spec), parsed.value, std::move(function)), {}};
}

Scheduler::Scheduler(std::shared_ptr<WaitClock> clock) : clock_(std::move(clock)) {}

Scheduler::~Scheduler() {
  {
    std::lock_guard lock(state_mu_);
    stopping_ = true;
  }
  clock_->Wake();
  if (thread_.joinable()) thread_.join();
}

void Scheduler::AddTask(const std::string& key, std::shared_ptr<Task> task) {
  {
    std::lock_guard task_lock(task->mu_);
    task->next_ = NextRun(task->schedule_, clock_->Now());
  }
  {
    std::unique_lock lock(table_mu_);
    auto& slot = table_[key];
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
  if (started) clock_->Wake();
}

void Scheduler::Start() {
  std::lock_guard lock(state_mu_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { Loop(); });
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

void Scheduler::RecomputeAll(TimePoint now) {
  std::unique_lock lock(table_mu_);
  for (auto& [key, task] : table_) {
    std::lock_guard task_lock(task->mu_);
    task->next_ = NextRun(task->schedule_, now);
  }
}

std::vector<std::shared_ptr<Task>> Scheduler::Snapshot() const {
  std::vector<std::pair<std::optional<TimePoint>, std::shared_ptr<Task>>> entries;
  {
    std::shared_lock lock(table_mu_);
    for (const auto& [key, task] : table_) entries.emplace_back(task->next(), task);
  }
  // Earliest first; tasks without a next run time last.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (!a.first || !b.first) return a.first.has_value() && !b.first.has_value();
    return *a.first < *b.first;
  });
  std::vector<std::shared_ptr<Task>> snapshot;
  for (auto& e : entries) snapshot.push_back(std::move(e.second));
  return snapshot;
}

void Scheduler::StartDue(const std::vector<std::shared_ptr<Task>>& snapshot, TimePoint waited_for) {
  // The read side keeps a replacement from slipping in between the check and the start.
  std::shared_lock lock(table_mu_);
  for (const auto& task : snapshot) {
    std::lock_guard task_lock(task->mu_);
    if (!task->next_ || *task->next_ != waited_for) break;
    if (task->removed_) continue;
    try {
      std::thread([task] { (void)task->Run(); }).detach();  // the run keeps its own error
    } catch (const std::system_error& e) {
      if (task->errors_.size() < Task::kMaxErrors) {
        task->errors_.push_back({waited_for, std::string("cannot start a run: ") + e.what()});
      }
    }
    task->previous_ = task->next_;
    task->next_ = NextRun(task->schedule_, waited_for);
  }
}

void Scheduler::Loop() {
  constexpr auto kTenYears = std::chrono::hours(24 * 3653);
  const auto stopping = [this] {
    std::lock_guard lock(state_mu_);
    return stopping_;
  };
  RecomputeAll(clock_->Now());
  while (!stopping()) {
    const auto snapshot = Snapshot();
    const std::optional<TimePoint> first = snapshot.empty() ? std::nullopt : snapshot.front()->next();
    const TimePoint deadline = first ? *first : clock_->Now() + kTenYears;
    const bool table_changed = clock_->WaitUntil(deadline);
    if (stopping()) return;
    if (table_changed) {
      RecomputeAll(clock_->Now());
      continue;
    }
    if (first) StartDue(snapshot, deadline);
  }
}

Scheduler& DefaultScheduler() {
  static Scheduler scheduler;
  return scheduler;
}

}  // namespace platform::cron
