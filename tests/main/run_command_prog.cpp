// The run command over a table of its own: "ok" starts background work and succeeds, "fails"
// returns an error. Arguments as for `orvane-task run KEY`.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "main/run_command.h"
#include "platform/background/background.h"
#include "platform/base/fatal.h"
#include "support/process.h"

namespace {

platform::Error Ok() {
  platform::background::Start([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    testsupport::WriteFile("background-done", "yes");
  });
  return {};
}

platform::Error Fails() { return platform::Error("provider said no"); }

// A provider's message quoted whole: 10 MB, with a byte that is not UTF-8.
platform::Error Hostile() { return platform::Error("bad \xff byte " + std::string(10 << 20, 'x')); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "run") return 3;
  const std::vector<services::task::TaskRow> rows = {
      {"ok", "okTask", "0 0 0 * * *", Ok},
      {"用户-->关闭", "fails", "0 0 0 * * *", Fails},
      {"hostile", "hostile", "0 0 0 * * *", Hostile},
  };
  platform::ExitNow(entry::RunCommand(argv[2], argv[0], rows));
}
