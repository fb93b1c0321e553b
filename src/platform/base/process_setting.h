// A value the whole process reads and start-up (or a test) sets: a time limit, a size bound. Every
// such limit has this one shape, so each is read and changed the same way.
#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

namespace platform {

// Thread-safe: the mutex guards the value; Get hands out a copy. A setting is declared `constinit`
// at namespace scope and nothing of it is torn down at exit, so a run still going while the process
// ends reads it safely.
template <class T>
class ProcessSetting {
  static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_destructible_v<std::mutex>,
                "a setting must outlive every run, the process's exit included");

 public:
  constexpr explicit ProcessSetting(T initial) : value_(std::move(initial)) {}
  ProcessSetting(const ProcessSetting&) = delete;
  ProcessSetting& operator=(const ProcessSetting&) = delete;

  T Get() const {
    std::lock_guard lock(mu_);
    return value_;
  }

  void Set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mu_;
  T value_;
};

}  // namespace platform
