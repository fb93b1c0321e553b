// orvane-task: the back-office task service, and the operator commands beside it.
#include <cstdio>
#include <string>
#include <vector>

#include "main/check_command.h"
#include "main/history_command.h"
#include "main/initialise.h"
#include "main/run_command.h"
#include "main/schedule_command.h"
#include "main/service.h"
#include "main/signals.h"
#include "platform/base/fatal.h"
#include "platform/text/console.h"
#include "platform/text/stdout_stream.h"
#include "platform/text/text.h"

namespace {

// Printed by help on standard output and by main and the check row on standard error when the
// words do not fit. It is one literal with no format step, so a percent sign in it would print as
// it stands. The exit statuses listed at its end are what the commands return through the table
// below; a changed return value has to be changed here too.
constexpr const char* kUsage =
    "usage: orvane-task [COMMAND]\n"
    "\n"
    "Commands:\n"
    "  (none)                   run the service: the scheduled tasks and the HTTP server, until SIGTERM,\n"
    "                           SIGINT or SIGHUP (runs in progress get shutdown_grace_seconds to end; a\n"
    "                           second signal ends at once)\n"
    "  schedule [--from \"YYYY-MM-DD HH:MM:SS\"] [--count N] [--sort] [--json]\n"
    "                           print each task with its next N run times in local time and the time left;\n"
    "                           --sort orders the tasks by their next run; needs no configuration and no\n"
    "                           database\n"
    "  run KEY                  run the task entered under KEY (or named KEY) once, in this process\n"
    "  history [KEY] [--limit N] [--json]\n"
    "                           the latest recorded runs, newest first (setting task_run_history = true)\n"
    "  check [--login]          check the settings, the databases and the statements of the tasks, both\n"
    "                           mailboxes and the WeChat and provider addresses; changes nothing, sends\n"
    "                           nothing; --login also logs in to both mailboxes and asks WeChat for a token\n"
    "                           (not stored)\n"
    "  --help | --version\n"
    "Options take their value after a blank or an equals sign: --count 3 or --count=3.\n"
    "\n"
    "Environment:\n"
    "  ORVANE_CONFIG_FILE       the configuration file to read instead of conf/app.conf\n"
    "  ORVANE_SYSTEM_CONFIG_DIR the installed configuration folder (default: /etc/orvane-task)\n"
    "  ORVANE_STATE_DIR         the service's state folder, where root may not run (default:\n"
    "                           /var/lib/orvane-task)\n"
    "  ORVANE_RUNMODE           the framework run mode (default: the file's RunMode, else prod);\n"
    "                           conf/<mode>.app.conf is then looked for first\n"
    "  TZ                       the local time zone of every schedule, date and log line\n"
    "  SSL_CERT_FILE, SSL_CERT_DIR\n"
    "                           the trusted certificates for HTTPS and mail (default: the system's)\n"
    "\n"
    "Files (relative to the working directory):\n"
    "  conf/app.conf            the configuration; else conf/app.conf beside the executable, else\n"
    "                           /etc/orvane-task/app.conf\n"
    "  tovrellog/orvane_task.log  the task log, rotated daily, kept 7 days\n"
    "  tovrellog/YYYYMM/YYYYMMDD.http.log  the request log of the provider calls, kept\n"
    "  binlog/binlog.log        the query log, rotated daily, kept 365 days\n"
    "\n"
    "Exit statuses:\n"
    "  0  success; the service after a termination signal\n"
    "  1  run: the task returned an error or its run was not claimed; history: history is off or\n"
    "     unreadable; check: an item does not hold; the service: the HTTP server stopped with an error\n"
    "  2  a fatal start-up error (unreadable configuration, missing run-mode section, a database that\n"
    "     does not answer, an address in use), bad arguments, or run with an unknown key\n";

// Path taken when no command is given. The status of RunService becomes the exit status of the
// process.
int runTheService(const char* argv0) {
  // Signals come first because a new thread inherits the signal mask of the thread that creates
  // it: one started before the block would still take SIGTERM with its default action, which ends
  // the process at once.
  entry::BlockTerminationSignals();
  entry::WatchTerminationSignals();
  // The configuration has to be read before RunService, which gets it as its argument.
  const auto app = entry::Initialise(argv0);
  return entry::RunService(app);
}

using Words = std::vector<std::string>;  // the words after the command's name

// Both parameters go unused; they are there so that the function fits Command::run. The same holds
// for version.
int help(const Words&, const char*) {
  std::fputs(kUsage, stdout);
  return 0;
}

int version(const Words&, const char*) {
  // ORVANE_VERSION is a macro that has to expand to a string, as %s prints it.
  std::printf("orvane-task %s\n", ORVANE_VERSION);
  return 0;
}

// One row of the command table. The limits count the words after the name and are both inclusive.
// run is a plain function pointer, so a lambda in the table can capture nothing and gets all it
// needs through its two arguments.
struct Command {
  std::string_view name;
  size_t min_words;
  size_t max_words;
  int (*run)(const Words& words, const char* argv0);
};

// The largest size_t, so the test for too many words in main never holds for such a row; the
// command then judges its words itself.
constexpr size_t kAnyNumber = static_cast<size_t>(-1);

// Searched from the top by exact name. A new command needs a row here and its lines in kUsage.
const Command kCommands[] = {
    {"--help", 0, 0, help},
    {"-h", 0, 0, help},
    {"help", 0, 0, help},
    {"--version", 0, 0, version},
    {"schedule", 0, kAnyNumber,
     [](const Words& w, const char*) {
       // The stream lives inside the lambda, so it is destroyed before main hands the status to
       // ExitNow, which runs no destructors.
       platform::StdoutStream out;
       return entry::ScheduleCommand(w, out);
     }},
    {"check", 0, 1,
     [](const Words& w, const char* argv0) {
       // The table lets through one word of whatever content, so "check foo" gets this far and is
       // turned down here, before the command starts its work.
       if (!entry::ParseCheckArgs(w)) {
         platform::WriteErrorLine(kUsage);
         return 2;
       }
       platform::StdoutStream out;
       return entry::CheckCommand(w, argv0, out);
     }},
    {"history", 0, kAnyNumber,
     [](const Words& w, const char* argv0) {
       platform::StdoutStream out;
       return entry::HistoryCommand(w, argv0, out);
     }},
    {"run", 1, 1, [](const Words& w, const char* argv0) { return entry::RunCommand(w[0], argv0); }},
};

}  // namespace

int main(int argc, char** argv) {
  // Holds the words without the program's name; argv[0] travels separately to the commands that
  // take it.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // ExitNow must not return here: the next line steps past the first element, which an empty
  // vector lacks.
  if (args.empty()) platform::ExitNow(runTheService(argv[0]));
  const Words words(args.begin() + 1, args.end());
  for (const auto& command : kCommands) {
    // A wrong number of words counts as no match. "run" has 0 words, below its minimum of 1, and
    // "run a b" has 2, above its maximum of 1; both pass every row and end at the usage text.
    if (command.name != args[0] || words.size() < command.min_words || words.size() > command.max_words) continue;
    // Threads a command started (log timers, mails) may still be about: end without destructors.
    platform::ExitNow(command.run(words, argv[0]));
  }
  // Reached for an unknown name or a wrong number of words. No command has run by now, so a plain
  // return from main will do.
  platform::WriteErrorLine(kUsage);
  return 2;
}
