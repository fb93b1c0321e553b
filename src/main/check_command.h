// `orvane-task check`: what a deployment needs, looked at without changing anything. One line per
// item, "<item>: ok" or "<item>: <reason>"; no secret is printed.
#pragma once

#include <ostream>
#include <string>

namespace entry {

// Reads the configuration and checks each database alias (reachable, every statement of the tasks
// preparable), both mailboxes (TLS with a verified certificate, no mail sent), and the WeChat and
// provider addresses (answering, TLS verified where https). Returns the exit status: 0 when all hold,
// 1 otherwise, 2 when the configuration cannot be read (its message on `err`).
int CheckCommand(const char* argv0, std::ostream& out, std::ostream& err);

// `url` with the time limits it lacks added (10 s to connect, 30 s to read or write), so that a
// database that accepts a connection and never answers cannot hold the check; its own values stay.
std::string WithCheckTimeLimits(const std::string& url);

}  // namespace entry
