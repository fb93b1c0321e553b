// What the "worlds" of the task tests share (the customer lifecycle, the provider sync, the WeChat
// and reminder tests): a working folder of the program's own that holds the logs and the servers'
// files, the reading of mails and task log lines since a mark, and the base fixture that fixes the
// clock for each test and lets it run freely again after the background work has ended.
//
// Each world is a function-local static: it is destroyed when the program exits, which stops its
// servers, drops its databases and removes its folder. Every test waits for its background work, so
// no thread uses a world past the end of `main`. A program that is killed or crashes runs no
// destructor; a watcher process (WorldFolder) cleans up after it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/manual_clock.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/smtp_test_server.h"

namespace testsupport {

struct ReceivedMail {
  std::string subject;  // decoded
  std::string html;
  std::vector<std::string> rcpt_tos;
};

// A temporary folder for a world, removed when its owner is destroyed. Should the program end
// without destructors (killed, crashed), a watcher process stops the servers whose files are in the
// folder and removes it, a second or so after the program has gone.
class WorldFolder {
 public:
  explicit WorldFolder(const std::string& prefix);
  const std::filesystem::path& path() const { return dir_.path(); }
  // Makes the folder the working folder and opens the task log there (tovrellog/orvane_task.log).
  void Enter() const;

 private:
  TempDir dir_;
};

// The mails `server` received after the first `seen`, once the background work has ended; the line
// end before the end-of-data mark is the transport's and is left out of the body.
std::vector<ReceivedMail> MailsSince(SmtpTestServer& server, size_t seen);
// How many mails `server` has received.
size_t MailCount(SmtpTestServer& server);
// Checks one alert mail: to the operator, the subject `title`, a blank and 16 random signs, the body.
void ExpectAlert(const ReceivedMail& mail, const std::string& title, const std::string& body);

// The size of the task log in the working folder, a mark for TaskLogSince.
size_t TaskLogSize();
// The messages of the task log lines written since the mark `seen`, once the background work has
// ended; after a rotation (the clock moved to another day) the file began afresh and all of it is new.
std::vector<std::string> TaskLogSince(size_t seen);
// The messages of log text (task log, query log), each line without the "2021/03/09 00:10:00.000 [I]  " before it.
std::vector<std::string> LogMessages(const std::string& text);

// Drops every trigger a test created in `db`.
void DropTriggers(ScratchDatabase& db);

// A text as an SQL string literal.
std::string SqlText(const std::string& s);

// Base fixture of the worlds: each test begins on 9 March 2021 at the world's time of day (local
// time), the process's clock a manual one standing still until the test moves it.
class WorldTest : public ::testing::Test {
 protected:
  WorldTest(int hour, int minute) : hour_(hour), minute_(minute) {}

  // A derived SetUp readies its world first, then calls this one, which fixes the clock.
  void SetUp() override;
  // Waits for the background work, then goes back to the real clock; a derived TearDown undoes its own
  // settings after calling this one.
  void TearDown() override;

  // Sets the clock to the given local date at the world's time of day, or to the given time.
  void At(int year, int month, int day) const { At(year, month, day, hour_, minute_); }
  void At(int year, int month, int day, int hour, int minute = 0, int second = 0) const;
  // The process's time source during the test: a manual clock that records the tasks' pauses.
  ManualClock& clock() const { return *clock_; }

 private:
  const int hour_;
  const int minute_;
  std::shared_ptr<ManualClock> clock_;
};

}  // namespace testsupport
