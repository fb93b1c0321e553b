// The run command over one task, "leaks", whose error is the text of RUN_ERROR: a peer's answer that
// quotes what it was sent. Arguments as for `orvane-task run KEY`.
#include <cstdlib>
#include <string>
#include <vector>

#include "main/run_command.h"
#include "platform/error.h"
#include "services/task/task.h"

namespace {

platform::Error leaks() {
  const char* text = std::getenv("RUN_ERROR");
  return platform::Error(text ? text : "RUN_ERROR is not set");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "run") return 3;
  const std::vector<services::task::TaskRow> rows = {{"leaks", "leaks", "0 0 0 * * *", leaks}};
  return entry::RunCommand(argv[2], argv[0], rows);
}
