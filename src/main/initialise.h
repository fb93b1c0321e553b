// Process initialisation, on the start-up thread, before the entry point starts anything.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/config/app_config.h"
#include "platform/error.h"

namespace entry {

// Reads the framework configuration, seeds the random generator, reads the program-wide values,
// opens the task log and the request log. A failure is fatal (standard error, exit status 2); when
// no configuration file was found at all, the message also names the files looked for.
// `console_line` false leaves the start-up " 模式" line off standard output (for JSON there).
platform::config::AppConfig Initialise(const char* argv0, bool console_line = true);

// Why a process of user `euid` working in `cwd` must not open its logs there: root inside the
// service's state folder `state_dir` would make log folders and files the service user cannot write.
// Empty otherwise.
platform::Error RootInStateDir(uid_t euid, const std::string& cwd, const std::string& state_dir);

}  // namespace entry
