#include "main/run_command.h"

#include <cstdio>

#include "main/initialise.h"
#include "platform/background.h"
#include "platform/text.h"
#include "services/task/task.h"

namespace entry {

int RunCommand(const std::string& key, const char* argv0, const std::vector<services::task::TaskRow>& rows) {
  const services::task::TaskRow* row = services::task::FindTask(key, rows);
  if (!row) {
    std::fprintf(stderr, "run: no task has the key or name \"%s\"\n", key.c_str());
    return 2;
  }
  Initialise(argv0);
  const platform::Error err = row->function();
  platform::background::WaitIdle();
  if (err) {
    platform::ConsoleLine(err.text());
    return 1;
  }
  return 0;
}

}  // namespace entry
