// The service framework's own configuration: where the file is found, the framework run mode and the
// HTTP server's address and port. The same file carries the system's settings (utils/config).
#pragma once

#include <string>
#include <vector>

#include "platform/config/ini_file.h"
#include "platform/error.h"

namespace platform::config {

// Names another configuration file than conf/app.conf.
inline constexpr const char* kConfigFileEnv = "ORVANE_CONFIG_FILE";
// Gives the framework run mode; it then also looks for conf/<mode>.app.conf first.
inline constexpr const char* kRunModeEnv = "ORVANE_RUNMODE";

// The installed machine's folders, for tests elsewhere than /etc/orvane-task and /var/lib/orvane-task.
inline constexpr const char* kSystemConfigDirEnv = "ORVANE_SYSTEM_CONFIG_DIR";
inline constexpr const char* kStateDirEnv = "ORVANE_STATE_DIR";

// The folder of the installed configuration, app.conf (/etc/orvane-task).
std::string SystemConfigDir();
// The service's state folder, its working directory on the installed machine (/var/lib/orvane-task).
std::string StateDir();
// The user the installed service runs as.
inline constexpr const char* kServiceUser = "orvane-task";

struct AppConfig {
  IniFile ini;       // empty when no file was found
  std::string path;  // the file read, empty when none
  std::string run_mode = "prod";
  std::string http_addr;  // empty: every address
  int http_port = 8080;

  // A framework setting: the key in the run mode's section first, then at the top level.
  std::string Lookup(std::string_view key) const;
};

// Finds and reads the file; no file gives an empty configuration. A file that cannot be read or
// parsed is an error whose text names it.
Result<AppConfig> LoadAppConfig(const char* argv0);

// The file that LoadAppConfig would read, or empty when there is none.
std::string FindConfigFile(const char* argv0);

// The files looked for, in turn, when the environment names none: conf/ of the working directory,
// conf/ beside the executable, then the installed configuration folder.
std::vector<std::string> ConfigFileCandidates(const char* argv0);

// "no configuration file found; looked for: A, B, C" (or the named file that is missing).
std::string NoConfigFileText(const char* argv0);

}  // namespace platform::config
