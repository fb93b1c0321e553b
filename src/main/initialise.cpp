#include "main/initialise.h"

#include "models/db/db.h"
#include "platform/base/fatal.h"
#include "tovrel_tools/orm/query_log.h"
#include "tovrel_tools/log/log.h"
#include "utils/config/config.h"
#include "utils/file_log.h"
#include "utils/random.h"

namespace entry {

platform::config::AppConfig Initialise(const char* argv0) {
  auto app = platform::config::LoadAppConfig(argv0);
  if (app.err) platform::FatalExit(app.err.text());
  utils::SeedRandom();
  if (auto err = utils::config::Init(app.value.ini, app.value.run_mode)) platform::FatalExit(err.text());
  utils::InitFileLog();
  (void)tovrel_tools::orm::InitBinLog();  // reports its own failure; statements then run unlogged
  tovrel_tools::log::InitRequestLog();
  models::db::InitWith(utils::config::MYSQL_URL, utils::config::MYSQL_URL_RDDP, utils::config::MYSQL_URL_EDB);
  return app.value;
}

}  // namespace entry
