// The default command: the scheduled tasks on their threads and the HTTP server on this one.
#pragma once

#include <string_view>

#include "platform/config/app_config.h"
#include "platform/httpserver/http_server.h"

namespace entry {

// In the framework run mode "dev" the folder "swagger" is served under /swagger with listings;
// in every other mode nothing is.
void ConfigureStaticFiles(platform::httpserver::Server& server, std::string_view framework_run_mode);

// Starts `Task` on a thread of its own and serves HTTP until the server stops. Returns the process's
// exit status; a server that cannot bind its address ends the process (status 2).
int RunService(const platform::config::AppConfig& app);

}  // namespace entry
