// orvane-task: the back-office task service, and the operator commands beside it.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "main/check_command.h"
#include "main/fatal.h"
#include "main/history_command.h"
#include "main/initialise.h"
#include "main/run_command.h"
#include "main/schedule_command.h"
#include "main/service.h"
#include "main/signals.h"

namespace {

constexpr const char* kUsage =
    "usage: orvane-task                 run the service (the scheduled tasks and the HTTP server)\n"
    "       orvane-task schedule [--from \"YYYY-MM-DD HH:MM:SS\"] [--count N]\n"
    "                                   print each task with its next N run times (local time)\n"
    "       orvane-task run KEY         run the task entered under KEY (or named KEY) once;\n"
    "                                   exit 0 on success, 1 when it returned an error, 2 for no such task\n"
    "       orvane-task --help | --version\n";

int Service(const char* argv0) {
  entry::BlockTerminationSignals();
  entry::WatchTerminationSignals();
  const auto app = entry::Initialise(argv0);
  return entry::RunService(app);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) entry::Exit(Service(argv[0]));
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("orvane-task %s\n", ORVANE_VERSION);
    return 0;
  }
  if (command == "schedule") {
    return entry::ScheduleCommand({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (command == "check" && args.size() == 1) {
    entry::Exit(entry::CheckCommand(argv[0], std::cout, std::cerr));
  }
  if (command == "history") {
    entry::Exit(entry::HistoryCommand({args.begin() + 1, args.end()}, argv[0], std::cout, std::cerr));
  }
  if (command == "run" && args.size() == 2) {
    // Threads the run started (log timers, mails) may still be about: end without destructors.
    entry::Exit(entry::RunCommand(args[1], argv[0]));
  }
  std::fputs(kUsage, stderr);
  return 2;
}
