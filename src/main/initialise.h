// Process initialisation, on the start-up thread, before the entry point starts anything.
#pragma once

#include "platform/config/app_config.h"

namespace entry {

// Reads the framework configuration, seeds the random generator, reads the program-wide values,
// opens the task log and the request log. A failure is fatal (standard error, exit status 2).
platform::config::AppConfig Initialise(const char* argv0);

}  // namespace entry
