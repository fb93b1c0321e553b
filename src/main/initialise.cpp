#include "main/initialise.h"

#include "main/fatal.h"
#include "tovrel_tools/log/log.h"
#include "utils/config/config.h"
#include "utils/file_log.h"
#include "utils/random.h"

namespace entry {

platform::config::AppConfig Initialise(const char* argv0) {
  auto app = platform::config::LoadAppConfig(argv0);
  if (app.err) Fatal(app.err.text());
  utils::SeedRandom();
  if (auto err = utils::config::Init(app.value.ini, app.value.run_mode)) Fatal(err.text());
  utils::InitFileLog();
  tovrel_tools::log::InitRequestLog();
  return app.value;
}

}  // namespace entry
