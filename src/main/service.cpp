#include "main/service.h"

#include <thread>

#include "main/run_history.h"
#include "main/run_history_cleanup.h"
#include "main/signals.h"
#include "main/status_http.h"
#include "main/status_page.h"
#include "platform/base/fatal.h"
#include "platform/text/console.h"
#include "platform/text/text.h"
#include "services/task/task.h"
#include "utils/config/config.h"

namespace entry {

void ConfigureStaticFiles(platform::httpserver::Server& server, std::string_view framework_run_mode) {
  if (framework_run_mode == "dev") server.MountStaticFolder("/swagger", "swagger");
}

int RunService(const platform::config::AppConfig& app) {
  platform::httpserver::Server server;
  ConfigureStaticFiles(server, app.run_mode);
  ArmGracefulStop(platform::cron::DefaultScheduler(), std::chrono::seconds(utils::config::ShutdownGraceSeconds));
  UseNoOverlap(platform::cron::DefaultScheduler());
  UseRunHistory(platform::cron::DefaultScheduler());
  StartRunHistoryCleanup();
  auto bound = server.Bind(app.http_addr, app.http_port);
  if (bound.err) platform::FatalExit(bound.err.text());
  if (StatusHttpEnabled()) {
    AddStatusRoutes(server, [] { return platform::cron::DefaultScheduler().Status(); });
    AddStatusPage(server, [] { return platform::cron::DefaultScheduler().Status(); });
  }
  platform::ConsoleLine("http server Running on", (app.http_addr.empty() ? std::string("0.0.0.0") : app.http_addr) +
                                                      ":" + std::to_string(bound.value));
  // The tasks are entered once the port is bound: working out every task's first run costs more than
  // the rest of start-up together, and the server's first answer needs none of it (the status routes
  // show the tasks entered so far, as they did when both started side by side).
  std::thread([] { services::task::Task(); }).detach();
  if (auto err = server.Run()) platform::ExitNow(1, err.text());
  return 0;
}

}  // namespace entry
