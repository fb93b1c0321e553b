/*
 * Checks the request log: its day files in month folders, the layout of entries, masking and file
 * mode. The fixture gives each test its own temporary folder and a manual clock; Open() builds a
 * log on them, Println writes, and the test reads the file back. The log takes its date from that
 * clock when an entry is written, so a test sets the clock before Open() and moves it between
 * entries.
 */
#include "tovrel_tools/log/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "platform/secrets/secrets.h"
#include "platform/time/clock.h"
#include "support/logs_files.h"
#include "support/manual_clock.h"
#include "support/process.h"

namespace tovrel_tools::log {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

class RequestLogTest : public ::testing::Test {
 protected:
  std::string Dir() const { return (tmp_.path() / "tovrellog").string() + "/"; }
  // For "202103" and "20210309" this gives <folder>/202103/20210309.http.log. Dir() already ends
  // in a slash, and the doubled one does no harm in a path.
  fs::path DayFile(const std::string& month, const std::string& day) const {
    return fs::path(Dir() + "/" + month + "/" + day + ".http.log");
  }
  // The log shares the fixture's clock, so moving clock_ later also affects a log that is already
  // open.
  std::unique_ptr<Log> Open() { return Init(kRequestDateFormat, Dir(), clock_); }
  std::shared_ptr<testsupport::ManualClock> clock_ = std::make_shared<testsupport::ManualClock>(platform::TimePoint());
  TempDir tmp_{"orvane-reqlog"};
};

TEST_F(RequestLogTest, EntryHasHeaderBracketedValuesAndEmptyLine) {
  // The header shows local time, so the moment is built from local parts to pass in every zone.
  // The 456 ms must not appear in it.
  clock_->Set(platform::FromLocal(2021, 3, 9, 8, 30, 0) + std::chrono::milliseconds(456));
  auto log = Open();
  ASSERT_TRUE(log->file);
  log->Println(12, "ms", "POST");
  const std::string text = ReadFile(DayFile("202103", "20210309"));
  // regex_match has to cover the whole file, so this also proves there is exactly one entry,
  // closed by a space, a line end and an empty line.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(2021/03/09 08:30:00 log\.cpp:[0-9]+: \[12 ms POST\] \n\n)")))
      << text;
}

TEST_F(RequestLogTest, NineValuesAndTheSameTagOnEveryEntry) {
  clock_->Set(platform::FromLocal(2021, 3, 9, 8, 30, 0));
  auto log = Open();
  log->Println(7, "ms", "POST", "URL", "http://h/x", "DATA", "a=1&b=2", "RESPONSE", "{\"code\":0}");
  clock_->Set(clock_->Now() + std::chrono::seconds(5));
  log->Println(3.5, "ms");
  const std::string text = ReadFile(DayFile("202103", "20210309"));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      text, m,
      std::regex("2021/03/09 08:30:00 (log\\.cpp:[0-9]+: )\\[7 ms POST URL http://h/x DATA a=1&b=2 RESPONSE "
                 "\\{\"code\":0\\}\\] \n\n2021/03/09 08:30:05 (log\\.cpp:[0-9]+: )\\[3.5 ms\\] \n\n")))
      << text;
  // The tag names a place in log.cpp, not the caller, and must be equal for nine values and for
  // two.
  EXPECT_EQ(m[1], m[2]);
}

TEST_F(RequestLogTest, FirstEntryOfAMonthOpensTheNewMonthFolder) {
  clock_->Set(platform::FromLocal(2021, 3, 31, 23, 59, 59));
  auto log = Open();
  log->Println("before");
  EXPECT_FALSE(fs::exists(Dir() + "/202104"));  // no timer: nothing moves without an entry
  // Two seconds later both the day and the month have changed, so this one entry must create
  // folder 202104 and its file before it is written.
  clock_->Set(platform::FromLocal(2021, 4, 1, 0, 0, 1));
  log->Println("after");
  EXPECT_EQ(log->date, "20210401.http");
  const std::string march = ReadFile(DayFile("202103", "20210331"));
  const std::string april = ReadFile(DayFile("202104", "20210401"));
  EXPECT_NE(march.find("[before]"), std::string::npos);
  EXPECT_EQ(march.find("[after]"), std::string::npos);
  EXPECT_EQ(april.rfind("2021/04/01 00:00:01 ", 0), 0u) << april;
  EXPECT_NE(april.find("[after]"), std::string::npos);
}

TEST_F(RequestLogTest, ReopensAndAppendsTheSameDay) {
  clock_->Set(platform::FromLocal(2021, 3, 9, 10, 0, 0));
  // The log returned by Open() is destroyed at the end of the statement, so the second one opens a
  // file that already has content and must append to it.
  Open()->Println("one");
  Open()->Println("two");
  const std::string text = ReadFile(DayFile("202103", "20210309"));
  EXPECT_NE(text.find("[one]"), std::string::npos);
  EXPECT_NE(text.find("[two]"), std::string::npos);
}

TEST_F(RequestLogTest, UnopenableFileReportsLogerrorDropsEntriesAndRetriesNextDay) {
  clock_->Set(platform::FromLocal(2021, 3, 9, 10, 0, 0));
  // A folder where the day's file should be makes both opens fail.
  fs::create_directories(DayFile("202103", "20210309"));
  ::testing::internal::CaptureStderr();
  // The capture has to start before this call, because the failure can already be reported while
  // opening.
  auto log = Open();
  log->Println("lost");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(log->file);
  EXPECT_TRUE(std::regex_search(err, std::regex(R"(^2021/03/09 10:00:00 logerror:.*20210309\.http\.log)"))) << err;

  // The new date gives a new file name with nothing in its way, so the same log object recovers
  // without being rebuilt.
  clock_->Set(platform::FromLocal(2021, 3, 10, 0, 0, 5));
  log->Println("kept");
  EXPECT_TRUE(log->file);
  EXPECT_NE(ReadFile(DayFile("202103", "20210310")).find("[kept]"), std::string::npos);
}

TEST_F(RequestLogTest, EntriesOfManyThreadsStayWhole) {
  clock_->Set(platform::FromLocal(2021, 3, 9, 10, 0, 0));
  auto log = Open();
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes its own letter, 0 with a up to 7 with h, so an entry mixed from two
      // threads would not match. 300 letters make each entry long enough for torn writes to show.
      for (int i = 0; i < kEach; ++i) log->Println(t, "ms", std::string(300, char('a' + t)), i);
    });
  }
  for (auto& th : threads) th.join();
  const std::string text = ReadFile(DayFile("202103", "20210309"));
  const std::regex entry(R"(2021/03/09 10:00:00 log\.cpp:[0-9]+: \[([0-7]) ms ([a-h]{300}) ([0-9]+)\] \n\n)");
  int count = 0;
  size_t covered = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
    EXPECT_EQ((*it)[2].str()[0], char('a' + std::stoi((*it)[1].str())));
    ++count;
    covered += (*it)[0].length();
  }
  EXPECT_EQ(count, kThreads * kEach);
  // The matched lengths add up to the file size only if no stray bytes lie between the 1600
  // entries.
  EXPECT_EQ(covered, text.size());  // nothing between or inside entries
}

TEST_F(RequestLogTest, ResponseBodiesEchoingASecretAreMasked) {
  platform::secrets::Add("pa'ss&word");
  clock_->Set(platform::FromLocal(2021, 3, 9, 10, 0, 0));
  auto log = Open();
  // The secret appears percent-encoded in the form and raw in the response. Registering it once
  // must mask both spellings.
  log->Println(5, "ms", "POST", "URL", "http://h/x", "DATA", "pwd=pa%27ss%26word", "RESPONSE",
               "{\"echo\":\"pa'ss&word\"}");
  platform::secrets::ClearForTest();
  const std::string text = ReadFile(DayFile("202103", "20210309"));
  EXPECT_NE(text.find("DATA pwd=****** RESPONSE {\"echo\":\"******\"}]"), std::string::npos) << text;
}

TEST_F(RequestLogTest, DayFileIsCreated0660WhateverTheUmask) {
  for (mode_t mask : {022, 077}) {
    SCOPED_TRACE(mask);
    // The mode is set when the file is created, so the file of the previous round has to go first.
    fs::remove_all(Dir());
    testsupport::ScopedUmask scoped(mask);
    clock_->Set(platform::FromLocal(2021, 3, 9, 10, 0, 0));
    Open()->Println("x");
    // The umask alone would reduce 0660 to 0640 under 022 and to 0600 under 077, so the log has to
    // set the mode itself.
    EXPECT_EQ(testsupport::FileMode(DayFile("202103", "20210309")), 0660u);
  }
}

// Uses the process-wide Logger() instead of the fixture, and relies on no earlier test having
// opened it.
TEST(RequestLogProcess, UnopenedLogDropsEntries) {
  Logger().Println("nothing");  // must neither crash nor create files
  EXPECT_FALSE(Logger().file);
}

}  // namespace
}  // namespace tovrel_tools::log
