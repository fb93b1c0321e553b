#include "platform/filelog/rotating_file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/background/background.h"
#include "platform/time/clock.h"
#include "support/child_process.h"
#include "support/logs_files.h"
#include "support/manual_clock.h"
#include "support/process.h"
#include "support/test_program.h"
#include "support/texts.h"

namespace platform::filelog {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::FileMode;
using testsupport::ListNames;
using testsupport::ReadFile;
using testsupport::SetMtime;
using testsupport::SplitLines;
using testsupport::WriteFile;

// The writer reads an injected clock that stands still: its midnight timer acts only when a test fires
// it, and a line stamped with a later time triggers a rotation with no timer racing it.
class RotatingFileWriterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    background::WaitIdle();  // clean-up walks still running must finish before the folder goes
  }

  RotatingFileOptions Options() const {
    RotatingFileOptions o;
    o.filename = dir() / "app.log";
    o.clock = clock_;
    return o;
  }
  std::unique_ptr<RotatingFileWriter> Open(const RotatingFileOptions& o) {
    auto r = RotatingFileWriter::Open(o);
    EXPECT_FALSE(r.err) << r.err.text();
    return std::move(r.value);
  }
  // Writes `text` + LF stamped `when`, by default the injected clock's time.
  void Write(RotatingFileWriter& w, const std::string& text, std::optional<TimePoint> when = {}) {
    EXPECT_FALSE(w.WriteLine(text + "\n", when.value_or(clock_->Now())));
  }
  fs::path dir() const { return tmp_.path() / "logs"; }
  fs::path active() const { return dir() / "app.log"; }

  std::shared_ptr<testsupport::ManualClock> clock_ =
      std::make_shared<testsupport::ManualClock>(FromLocal(2021, 3, 9, 10, 0, 0));
  testsupport::TempDir tmp_{"orvane-filelog"};
};

TEST_F(RotatingFileWriterTest, RotatedNameCarriesDateAndThreeDigitSequence) {
  const TimePoint t = FromLocal(2021, 3, 10, 0, 0, 0);
  EXPECT_EQ(RotatedName("./tovrellog/orvane_task.log", t, 1), fs::path("./tovrellog/orvane_task.2021-03-10.001.log"));
  EXPECT_EQ(RotatedName("binlog/binlog.log", t, 42), fs::path("binlog/binlog.2021-03-10.042.log"));
  EXPECT_EQ(RotatedName("plain", t, 999), fs::path("plain.2021-03-10.999"));
}

TEST_F(RotatingFileWriterTest, FirstLineOfANewDayRotatesIntoAFileNamedWithTheNewDay) {
  auto w = Open(Options());
  Write(*w, "last of the 9th", FromLocal(2021, 3, 9, 23, 59, 59) + 999ms);
  Write(*w, "first of the 10th", FromLocal(2021, 3, 10, 0, 0, 0) + 1ms);  // the midnight timer has not run

  EXPECT_EQ(ReadFile(dir() / "app.2021-03-10.001.log"), "last of the 9th\n");
  EXPECT_EQ(ReadFile(active()), "first of the 10th\n");
  EXPECT_EQ(w->lines(), 1);
  EXPECT_EQ(ListNames(dir()), (std::vector<std::string>{"app.2021-03-10.001.log", "app.log"}));
}

TEST_F(RotatingFileWriterTest, TakenSequenceNumbersAreSkipped) {
  WriteFile(dir() / "app.2021-03-10.001.log", "older\n");
  auto w = Open(Options());
  Write(*w, "a");
  Write(*w, "b", FromLocal(2021, 3, 10, 0, 0, 1));
  EXPECT_EQ(ReadFile(dir() / "app.2021-03-10.001.log"), "older\n");
  EXPECT_EQ(ReadFile(dir() / "app.2021-03-10.002.log"), "a\n");
  EXPECT_EQ(ReadFile(active()), "b\n");
}

TEST_F(RotatingFileWriterTest, SizeAndLineLimitsRotateWithinTheDay) {
  struct Case {
    const char* name;
    int64_t max_lines, max_size;
  } cases[] = {{"size", 0, 30}, {"lines", 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir());
    RotatingFileOptions o = Options();
    o.max_lines = c.max_lines;
    o.max_size = c.max_size;
    auto w = Open(o);
    for (int i = 0; i < 7; ++i) Write(*w, "line " + std::to_string(i));  // 7 bytes each: 3 lines reach 21, 4 lines 28
    const std::string first = ReadFile(dir() / "app.2021-03-09.001.log");
    const std::string second = ReadFile(dir() / "app.2021-03-09.002.log");
    if (c.max_size) {
      // 5 lines make 35 bytes >= 30: the sixth line opens a new file.
      EXPECT_EQ(first, "line 0\nline 1\nline 2\nline 3\nline 4\n");
      EXPECT_EQ(second, "");
      EXPECT_EQ(ReadFile(active()), "line 5\nline 6\n");
    } else {
      EXPECT_EQ(first, "line 0\nline 1\nline 2\n");
      EXPECT_EQ(second, "line 3\nline 4\nline 5\n");
      EXPECT_EQ(ReadFile(active()), "line 6\n");
    }
  }
}

TEST_F(RotatingFileWriterTest, ReopeningAppendsAndCountsWhatIsThere) {
  // More than one 65,536-byte block, with a last line that has no line feed.
  std::string existing;
  for (int i = 0; i < 5000; ++i) existing += "existing line " + std::to_string(i) + "\n";
  existing += "partial";
  WriteFile(active(), existing);
  RotatingFileOptions o = Options();
  o.max_lines = 5002;
  auto w = Open(o);
  EXPECT_EQ(w->lines(), 5000);
  EXPECT_EQ(w->size(), static_cast<int64_t>(existing.size()));
  Write(*w, " end");
  Write(*w, "still here");  // 5001 lines: not yet at the limit
  EXPECT_EQ(ReadFile(active()), existing + " end\nstill here\n");
  Write(*w, "rotated");
  EXPECT_EQ(ReadFile(active()), "rotated\n");
}

// A restarted service opens every log over what it wrote before: counting their lines must leave the
// allocator holding no more than it did (a mebibyte block for the count once kept one resident for
// the life of the process). What the allocator holds is its own under the sanitizers.
TEST_F(RotatingFileWriterTest, CountingTheLinesOfFullLogsLeavesNoMemoryHeld) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocator keeps memory by its own rules";
#endif
  fs::create_directories(dir());
  const std::string lines = testsupport::Repeat("a line of an earlier run\n", 12'000);  // 300 kB
  std::vector<std::string> argv{testsupport::TestProgram("reopen_heap_prog")};
  for (const char* name : {"a.log", "b.log", "c.log"}) {
    WriteFile(dir() / name, lines);
    argv.push_back((dir() / name).string());
  }
  const testsupport::ProcessResult r = testsupport::RunProcess(argv, tmp_.path());
  ASSERT_EQ(r.exit_status, 0) << r.err;
  long long held = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "held %lld", &held), 1) << r.out;
  EXPECT_LT(held, 256 * 1024);
}

TEST_F(RotatingFileWriterTest, RestartOnTheNextDayAppendsAndRotatesAtTheNextMidnightOnly) {
  {
    auto w = Open(Options());
    Write(*w, "written on the 9th");
  }
  clock_->Set(FromLocal(2021, 3, 10, 9, 0, 0));
  auto w = Open(Options());
  Write(*w, "written on the 10th");
  EXPECT_EQ(ReadFile(active()), "written on the 9th\nwritten on the 10th\n");
  EXPECT_EQ(ListNames(dir()), (std::vector<std::string>{"app.log"}));

  ASSERT_EQ(clock_->FireNext(), FromLocal(2021, 3, 11, 0, 0, 0) + 100ns);
  EXPECT_EQ(ReadFile(dir() / "app.2021-03-11.001.log"), "written on the 9th\nwritten on the 10th\n");
  EXPECT_EQ(ReadFile(active()), "");
}

TEST_F(RotatingFileWriterTest, MidnightTimerRotatesOnlyOnceItsTimeHasCome) {
  auto w = Open(Options());
  Write(*w, "a");
  clock_->Set(FromLocal(2021, 3, 9, 23, 59, 59));
  EXPECT_EQ(ListNames(dir()), (std::vector<std::string>{"app.log"}));

  ASSERT_EQ(clock_->FireNext(), FromLocal(2021, 3, 10, 0, 0, 0) + 100ns);
  EXPECT_EQ(ReadFile(dir() / "app.2021-03-10.001.log"), "a\n");
  EXPECT_EQ(w->lines(), 0);

  // The new opening armed the timer for the following midnight.
  Write(*w, "b");
  ASSERT_EQ(clock_->FireNext(), FromLocal(2021, 3, 11, 0, 0, 0) + 100ns);
  EXPECT_EQ(ReadFile(dir() / "app.2021-03-11.001.log"), "b\n");
}

TEST_F(RotatingFileWriterTest, CleanUpRemovesOnlyOldFilesOfThisLog) {
  const TimePoint now = FromLocal(2021, 3, 10, 0, 0, 1);
  const TimePoint old = now - 8 * 24h, recent = now - 6 * 24h;
  struct File {
    fs::path path;
    TimePoint mtime;
    bool kept;
  } files[] = {
      {dir() / "app.2021-03-01.001.log", old, false},
      {dir() / "app.2021-03-03.001.log", now - 7 * 24h - 1s, false},
      {dir() / "app.2021-03-04.001.log", recent, true},
      {dir() / "sub" / "app.2021-02-01.001.log", old, false},  // subfolders are walked too
      {dir() / "202103" / "20210301.http.log", old, true},     // request log
      {dir() / "other.2021-03-01.001.log", old, true},
      {dir() / "app.2021-03-01.001.txt", old, true},
  };
  for (const auto& f : files) {
    WriteFile(f.path, "x\n");
    SetMtime(f.path, f.mtime);
  }
  fs::create_directories(dir() / "app.folder.log");  // a folder, never removed
  SetMtime(dir() / "app.folder.log", old);

  auto w = Open(Options());
  Write(*w, "a");
  clock_->Set(now);  // the clean-up measures age from the clock; timer and line rotate alike
  Write(*w, "b");
  background::WaitIdle();
  for (const auto& f : files) {
    SCOPED_TRACE(f.path.string());
    EXPECT_EQ(fs::exists(f.path), f.kept);
  }
  EXPECT_TRUE(fs::is_directory(dir() / "app.folder.log"));
  EXPECT_TRUE(fs::exists(dir() / "app.2021-03-10.001.log"));
  EXPECT_TRUE(fs::exists(active()));
}

TEST_F(RotatingFileWriterTest, CleanUpWalksTheRealFolderBehindALink) {
  const fs::path real = tmp_.path() / "real";
  WriteFile(real / "app.2021-02-01.001.log", "x\n");
  SetMtime(real / "app.2021-02-01.001.log", clock_->Now() - 30 * 24h);
  fs::create_directory_symlink(real, tmp_.path() / "link");
  RemoveOldFiles(tmp_.path() / "link" / "app.log", 7, clock_->Now());
  EXPECT_FALSE(fs::exists(real / "app.2021-02-01.001.log"));
}

TEST_F(RotatingFileWriterTest, ModesAreSetExplicitlyWhateverTheUmask) {
  testsupport::ScopedUmask mask(077);
  auto w = Open(Options());
  EXPECT_EQ(FileMode(active()), 0660u);
  Write(*w, "a");
  Write(*w, "b", FromLocal(2021, 3, 10, 0, 0, 1));
  EXPECT_EQ(FileMode(dir() / "app.2021-03-10.001.log"), 0440u);
  EXPECT_EQ(FileMode(active()), 0660u);
}

TEST_F(RotatingFileWriterTest, EightThreadsLoseAndInterleaveNoLine) {
  RotatingFileOptions o = Options();
  o.max_lines = 1000;  // rotations happen while the threads write
  auto w = Open(o);
  constexpr int kThreads = 8, kEach = 1500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string pad(40 + t * 13, char('a' + t));
      for (int i = 0; i < kEach; ++i)
        (void)w->WriteLine(std::to_string(t) + " " + std::to_string(i) + " " + pad + "\n", clock_->Now());
    });
  }
  for (auto& th : threads) th.join();

  std::map<int, std::vector<int>> seen;
  for (const auto& name : ListNames(dir())) {
    const auto lines = SplitLines(ReadFile(dir() / name));
    // The rotation test runs under the read side, so lines of threads that passed it together may
    // still follow the line that reached the limit.
    EXPECT_LE(lines.size(), 1000u + kThreads - 1) << name;
    for (const auto& line : lines) {
      int t = -1, i = -1;
      char pad[256] = {};
      ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %255s", &t, &i, pad), 3) << line;
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      ASSERT_EQ(std::string(pad), std::string(40 + t * 13, char('a' + t))) << line;
      seen[t].push_back(i);
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    auto& got = seen[t];
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), static_cast<size_t>(kEach)) << t;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[i], i);
  }
}

TEST_F(RotatingFileWriterTest, NoFreeSequenceKeepsTheActiveFileInUse) {
  RotatingFileOptions o = Options();
  o.max_sequence = 2;
  WriteFile(dir() / "app.2021-03-10.001.log", "");
  WriteFile(dir() / "app.2021-03-10.002.log", "");
  auto w = Open(o);
  Write(*w, "a");
  ::testing::internal::CaptureStderr();
  const TimePoint next_day = FromLocal(2021, 3, 10, 0, 0, 1);
  Write(*w, "b", next_day);
  Write(*w, "c", next_day);  // tries again
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string want = "Rotate: Cannot find free log number to rename " + active().string() + "\n";
  EXPECT_EQ(err, want + want);
  EXPECT_EQ(ReadFile(active()), "a\nb\nc\n");
}

TEST_F(RotatingFileWriterTest, ActiveFileRemovedUnderneathIsCreatedAgain) {
  auto w = Open(Options());
  Write(*w, "a");
  fs::remove(active());
  ::testing::internal::CaptureStderr();
  Write(*w, "b", FromLocal(2021, 3, 10, 0, 0, 1));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(active().string()), std::string::npos) << err;
  EXPECT_EQ(ReadFile(active()), "b\n");
  EXPECT_EQ(ListNames(dir()), (std::vector<std::string>{"app.log"}));
}

TEST_F(RotatingFileWriterTest, FailedReopenIsReportedOnceAndRetriedEachSecond) {
  auto w = Open(Options());
  Write(*w, "a");
  // A file where the folder was: the rotation at the day change cannot open the log again.
  fs::remove_all(dir());
  WriteFile(dir(), "not a folder");
  const TimePoint next_day = FromLocal(2021, 3, 10, 0, 0, 1);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) (void)w->WriteLine("line " + std::to_string(i) + "\n", next_day);
  background::WaitIdle();  // the one clean-up walk, which reports the missing folder
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> reported;
  for (const auto& line : SplitLines(err)) {
    if (!line.starts_with("Unable to delete old log")) reported.push_back(line);
  }
  // The rotation's two reports (file gone, reopen failed), then each line once, in full.
  ASSERT_EQ(reported.size(), 1002u) << err.substr(0, 2000);
  EXPECT_NE(reported[0].find("reopen"), std::string::npos) << reported[0];
  for (int i = 0; i < 1000; ++i) {
    const std::string& r = reported[2 + i];
    ASSERT_TRUE(r.ends_with(": line " + std::to_string(i))) << r;
    ASSERT_NE(r.find(active().string()), std::string::npos) << r;
  }

  // Once the folder can be made again, the first line a second later reopens the log.
  fs::remove(dir());
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(w->WriteLine("still out\n", next_day + 999ms));
  EXPECT_FALSE(w->WriteLine("back\n", next_day + 1s));
  EXPECT_EQ(SplitLines(::testing::internal::GetCapturedStderr()).size(), 1u);
  EXPECT_EQ(ReadFile(active()), "back\n");
}

TEST_F(RotatingFileWriterTest, OpenFailsWhenTheFolderCannotBeMade) {
  WriteFile(tmp_.path() / "blocker", "a file, not a folder");
  RotatingFileOptions o;
  o.filename = tmp_.path() / "blocker" / "app.log";
  auto r = RotatingFileWriter::Open(o);
  EXPECT_TRUE(r.err);
  EXPECT_EQ(r.value, nullptr);
}

TEST_F(RotatingFileWriterTest, FailedWriteIsReportedAndNotCounted) {
  auto w = Open(Options());
  const std::string big(5000, 'a');
  Write(*w, big);
  // A file size limit makes the kernel refuse the write, as a full disk would; the limit leaves room
  // for the captured standard error.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  tight.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  ::testing::internal::CaptureStderr();
  const Error err = w->WriteLine("too long\n", clock_->Now());
  const std::string reported = ::testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_TRUE(err);
  EXPECT_NE(reported.find(active().string()), std::string::npos) << reported;
  EXPECT_EQ(w->lines(), 1);
  EXPECT_EQ(w->size(), 5001);
  Write(*w, "b");
  EXPECT_EQ(ReadFile(active()), big + "\nb\n");
}

// Two processes writing one log folder (the service and a one-off run beside it).
class TwoProcessTest : public RotatingFileWriterTest {
 protected:
  using Child = std::unique_ptr<testsupport::ChildProcess>;
  Child Start(const std::string& tag, int lines, const std::string& mode, const std::string& last) {
    return std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{testsupport::TestProgram("file_writer_child_prog"), active().string(), tag,
                                 std::to_string(lines), mode, last},
        tmp_.path());
  }
  // Every line of every file in the folder, by file name.
  std::map<std::string, std::vector<std::string>> LinesByFile() const {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& name : ListNames(dir())) out[name] = SplitLines(ReadFile(dir() / name));
    return out;
  }
  static std::vector<std::string> Expected(const std::vector<std::string>& prefixes, int n) {
    std::vector<std::string> want;
    for (const auto& p : prefixes) {
      for (int i = 0; i < n; ++i) want.push_back(p + std::to_string(i));
    }
    std::sort(want.begin(), want.end());
    return want;
  }
};

TEST_F(TwoProcessTest, ForcedRotationsLoseNoLine) {
  fs::create_directories(dir());
  constexpr int kLines = 30000;
  Child a = Start("a", kLines, "lines", "100"), b = Start("b", kLines, "lines", "100");
  ASSERT_EQ(a->Wait(std::chrono::seconds(60)), 0) << a->Err();
  ASSERT_EQ(b->Wait(std::chrono::seconds(60)), 0) << b->Err();
  std::vector<std::string> got;
  for (const auto& [name, lines] : LinesByFile()) got.insert(got.end(), lines.begin(), lines.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, Expected({"a ", "b "}, kLines));
}

TEST_F(TwoProcessTest, BothRotatingAtMidnightKeepThePreviousDay) {
  constexpr int kLines = 100, kDays = 10;
  // The two rotations meet within microseconds only now and then: many midnights make it likely.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(dir());
    fs::create_directories(dir());
    for (int d = 1; d <= kDays; ++d) fs::remove(tmp_.path() / ("go-" + std::to_string(d)));
    Child a = Start("a", kLines, "midnight", std::to_string(kDays));
    Child b = Start("b", kLines, "midnight", std::to_string(kDays));
    for (int d = 0; d <= kDays; ++d) {
      const std::string ready = "ready " + std::to_string(d) + "\n";
      ASSERT_TRUE(a->WaitForOutput(ready)) << a->Err();
      ASSERT_TRUE(b->WaitForOutput(ready)) << b->Err();
      if (d < kDays) WriteFile(tmp_.path() / ("go-" + std::to_string(d + 1)), "");
    }
    ASSERT_EQ(a->Wait(), 0) << a->Err();
    ASSERT_EQ(b->Wait(), 0) << b->Err();

    // The lines of day 9 + k lie in the file named with the day after; the last day's in the active file.
    std::map<int, std::vector<std::string>> by_day;
    for (const auto& [name, lines] : LinesByFile()) {
      for (const auto& line : lines) {
        const int k = std::stoi(line.substr(2));
        by_day[k].push_back(line);
        const std::string want =
            k == kDays ? "app.log" : RotatedName("app.log", FromLocal(2021, 3, 10 + k), 1).string().substr(0, 15);
        EXPECT_TRUE(name.starts_with(want)) << name << ": " << line;
      }
    }
    for (int k = 0; k <= kDays; ++k) {
      auto& got = by_day[k];
      std::sort(got.begin(), got.end());
      const std::string day = " " + std::to_string(k) + " ";
      ASSERT_EQ(got, Expected({"a" + day, "b" + day}, kLines)) << "day " << k;
    }
  }
}

}  // namespace
}  // namespace platform::filelog
