/*
 * Builds cron tasks that print a line before and after sleeping, and counts how often a word
 * occurs in a text.
 */
#include "support/announced_runs.h"

#include <thread>

#include "platform/text/console.h"
#include "platform/text/text.h"

namespace testsupport {

platform::cron::TaskFunction AnnouncedRun(std::chrono::milliseconds run_time) {
  return [run_time] {
    platform::ConsoleLine("run started");
    std::this_thread::sleep_for(run_time);
    platform::ConsoleLine("run ended");
    return platform::Error();
  };
}

size_t Occurrences(std::string_view text, std::string_view word) {
  size_t n = 0;
  // Moving on by one counts overlaps: "aa" is in "aaa" twice.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

}  // namespace testsupport
