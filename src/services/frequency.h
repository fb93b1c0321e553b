// The data-entry reminders: every minute from 07:00 to 23:59, the weekly and monthly indicators whose
// notice time falls in the current minute are reminded to their responsible person by WeChat.
#pragma once

#include "platform/error.h"

namespace services {

// Task body: the weekly run, then the monthly run; their results are theirs alone. Always none.
platform::Error OneMinute();

// The two runs. The error holds why the run stopped, also when that is no failure (an empty list).
platform::Error FrequencyByWeek();
platform::Error FrequencyByMonth();

}  // namespace services
