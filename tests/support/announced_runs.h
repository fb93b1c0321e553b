// Runs a test program announces on its standard output, and the counting of them afterwards.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/cron/scheduler.h"

namespace testsupport {

// A task body that writes the console line "run started", takes `run_time`, writes "run ended".
platform::cron::TaskFunction AnnouncedRun(std::chrono::milliseconds run_time);

// How often `word` occurs in `text`.
size_t Occurrences(std::string_view text, std::string_view word);

}  // namespace testsupport
