#include "main/initialise.h"

#include <unistd.h>

#include <system_error>

#include "models/db/db.h"
#include "platform/base/fatal.h"
#include "tovrel_tools/log/log.h"
#include "tovrel_tools/orm/query_log.h"
#include "utils/config/config.h"
#include "utils/file_log.h"
#include "utils/random.h"

namespace entry {
namespace {

bool within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto o = outer.begin();
  for (auto i = inner.begin(); o != outer.end(); ++i, ++o) {
    if (o->empty()) continue;  // a trailing "/" of the outer folder
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

platform::Error RootInStateDir(uid_t euid, const std::filesystem::path& cwd, const std::filesystem::path& state_dir) {
  if (euid != 0) return {};
  std::error_code ec;
  const auto here = std::filesystem::weakly_canonical(cwd, ec);
  if (ec) return {};
  const auto state = std::filesystem::weakly_canonical(state_dir, ec);
  if (ec || !within(here, state)) return {};
  return platform::Error("refusing to run as root in " + state.string() +
                         ": the log folders there belong to the service; run as the user " +
                         platform::config::kServiceUser + " (runuser -u " + platform::config::kServiceUser +
                         " -- orvane-task ...)");
}

platform::config::AppConfig Initialise(const char* argv0, bool console_line) {
  auto app = platform::config::LoadAppConfig(argv0);
  if (app.err) platform::FatalExit(app.err.text());
  utils::SeedRandom();
  if (auto err = utils::config::Init(app.value.ini, app.value.run_mode, console_line)) {
    if (app.value.path.empty()) platform::FatalExit(err.text() + "\n" + platform::config::NoConfigFileText(argv0));
    platform::FatalExit(err.text());
  }
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (!ec) {
    if (auto err = RootInStateDir(geteuid(), cwd, platform::config::StateDir())) platform::FatalExit(err.text());
  }
  utils::InitFileLog();
  (void)tovrel_tools::orm::InitBinLog();  // reports its own failure; statements then run unlogged
  tovrel_tools::log::InitRequestLog();
  models::db::InitWith(utils::config::MYSQL_URL, utils::config::MYSQL_URL_RDDP, utils::config::MYSQL_URL_EDB);
  return app.value;
}

}  // namespace entry
