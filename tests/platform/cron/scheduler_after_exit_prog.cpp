// Enters two tasks in the default scheduler and returns from main; a handler that runs once the
// statics made after it are destroyed then reads the table, as a detached run may while the
// process exits. Prints the number of tasks and their keys.
#include <cstdio>
#include <cstdlib>

#include "platform/cron/scheduler.h"

namespace {

void readTableAfterMain() {
  const auto status = platform::cron::DefaultScheduler().Status();
  std::printf("%zu", status.size());
  for (const auto& s : status) std::printf(" %s", s.key.c_str());
  std::printf("\n");
}

}  // namespace

int main() {
  // Registered before the scheduler exists, so it runs after anything destroyed at exit.
  if (std::atexit(readTableAfterMain) != 0) return 3;
  for (const char* key : {"a-task-entered-first", "another-task-entered-second"}) {
    auto task = platform::cron::NewTask(key, "0 0 0 * * *", [] { return platform::Error(); });
    if (task.err) return 3;
    platform::cron::DefaultScheduler().AddTask(key, task.value);
  }
  return 0;
}
