#include "platform/mysql/time_limits.h"

#include <mutex>

namespace platform::mysql {
namespace {

// The lock guards `limits`.
struct Defaults {
  std::mutex mu;
  TimeLimits limits;
};

Defaults& defaults() {
  static Defaults d;  // trivially safe to destroy: nothing reads it after main
  return d;
}

}  // namespace

TimeLimits DefaultTimeLimits() {
  std::lock_guard lock(defaults().mu);
  return defaults().limits;
}

void SetDefaultTimeLimits(const TimeLimits& limits) {
  std::lock_guard lock(defaults().mu);
  defaults().limits = limits;
}

}  // namespace platform::mysql
