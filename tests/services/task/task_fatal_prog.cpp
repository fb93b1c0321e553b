// Runs Task over a table whose second row has a malformed spec; the process must end with status 2.
#include <vector>

#include "services/task/task.h"

namespace {

platform::Error Nothing() { return {}; }

}  // namespace

int main() {
  const std::vector<services::task::TaskRow> rows = {
      {"fine", "fine", "0 5 0 * * *", Nothing},
      {"broken", "broken", "0 0 24 * * *", Nothing},
  };
  platform::cron::Scheduler scheduler;
  services::task::Task(scheduler, rows);
  return 0;  // not reached
}
