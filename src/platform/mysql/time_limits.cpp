#include "platform/mysql/time_limits.h"

#include <mutex>

#include "platform/no_destructor.h"

namespace platform::mysql {
namespace {

// The lock guards `limits`.
struct Defaults {
  std::mutex mu;
  TimeLimits limits;
};

Defaults& defaults() {
  static NoDestructor<Defaults> d;  // a run may still connect while the process exits
  return *d;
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
