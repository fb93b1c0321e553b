/*
 * Brings the process to the state a command needs, ending it with a message if the configuration
 * is bad or root would run in the service's folder. The order matters: settings are loaded first,
 * the root check comes before any log is set up, and the databases come last because they take
 * their addresses from the settings.
 */
#include "main/initialise.h"

#include <unistd.h>

#include "models/db/db.h"
#include "platform/base/fatal.h"
#include "platform/files/paths.h"
#include "tovrel_tools/log/log.h"
#include "tovrel_tools/orm/query_log.h"
#include "utils/config/config.h"
#include "utils/file_log.h"
#include "utils/random.h"

namespace entry {
namespace {

// Both names resolved (absolute, no links, no "." or ".."): `inner` is `outer` or a folder below it.
bool within(const std::string& inner, const std::string& outer) {
  // "/" needs its own case: in "/var" the character after the prefix is "v", not a slash.
  if (outer == "/") return true;
  // The slash test keeps "/srv/state2" from passing as a folder below "/srv/state".
  return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

}  // namespace

platform::Error RootInStateDir(uid_t euid, const std::string& cwd, const std::string& state_dir) {
  // Any other user may run anywhere, so no path is resolved for them.
  if (euid != 0) return {};
  // A state folder that does not exist holds no working directory.
  const auto here = platform::RealPath(cwd);
  const auto state = platform::RealPath(state_dir);
  if (!here || !state || !within(*here, *state)) return {};
  return platform::Error(
      "refusing to run as root in " + *state + ": the log folders there belong to the service; run as the user " +
      platform::config::kServiceUser + " (runuser -u " + platform::config::kServiceUser + " -- orvane-task ...)");
}

platform::config::AppConfig Initialise(const char* argv0, bool console_line) {
  auto app = platform::config::LoadAppConfig(argv0);
  if (app.err) platform::FatalExit(app.err.text());
  utils::SeedRandom();
  if (auto err = utils::config::Init(app.value.ini, app.value.run_mode, console_line)) {
    // With no configuration file found, the missing file is the likelier cause, so its text is
    // added.
    if (app.value.path.empty()) platform::FatalExit(err.text() + "\n" + platform::config::NoConfigFileText(argv0));
    platform::FatalExit(err.text());
  }
  if (const auto cwd = platform::CurrentDir()) {
    if (auto err = RootInStateDir(geteuid(), *cwd, platform::config::StateDir())) platform::FatalExit(err.text());
  }
  utils::InitFileLog();
  (void)tovrel_tools::orm::InitBinLog();  // reports its own failure; statements then run unlogged
  tovrel_tools::log::InitRequestLog();
  models::db::InitWith(utils::config::MYSQL_URL, utils::config::MYSQL_URL_RDDP, utils::config::MYSQL_URL_EDB);
  return app.value;
}

}  // namespace entry
