// `orvane-task check`: what a deployment needs, looked at without changing anything. One line per
// item, "<item>: ok" or "<item>: <reason>"; no secret is printed.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace entry {

struct CheckArgs {
  bool login = false;  // --login: also log in to both mailboxes and ask WeChat for a token
};
// `args` are the words after "check"; nullopt for anything but --login.
std::optional<CheckArgs> ParseCheckArgs(const std::vector<std::string>& args);

// Reads the configuration (its path is the first line) and checks the keys of the run-mode section
// (each unknown one named with the nearest known key), the settings the tasks need (each empty one
// named with its tasks), each database alias (reachable, every statement of the tasks preparable;
// one line for an alias that is not reachable), both mailboxes (TLS with a verified certificate, no
// mail sent) and the WeChat and provider addresses (answering, TLS verified where https). With
// --login it also logs in to both mailboxes and asks WeChat for a token, which is not stored. The
// last line is "all ok" or "N problems". Returns the exit status: 0 when all hold, 1 otherwise, 2
// for bad arguments or a configuration that cannot be read (its message on standard error, through the
// console's one writer).
int CheckCommand(const std::vector<std::string>& args, const char* argv0, std::ostream& out);

// `url` with the time limits it lacks added (10 s to connect, 30 s to read or write), so that a
// database that accepts a connection and never answers cannot hold the check; its own values stay.
std::string WithCheckTimeLimits(const std::string& url);

}  // namespace entry
