#include "platform/mysql/time_limits.h"

#include "platform/base/process_setting.h"

namespace platform::mysql {
namespace {

constinit ProcessSetting<TimeLimits> defaults{TimeLimits{}};  // a run may still connect while the process exits

}  // namespace

TimeLimits DefaultTimeLimits() { return defaults.Get(); }

void SetDefaultTimeLimits(const TimeLimits& limits) { defaults.Set(limits); }

}  // namespace platform::mysql
