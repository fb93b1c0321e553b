/*
 * Writes lines through a file logger into a temporary folder and compares the whole file with the
 * expected text. The process clock is manual and stands still, so the time stamps are known to the
 * millisecond. Most tests build a logger, call Init with a small JSON configuration, log, and read
 * the file straight back. Others check the stamp format and the configuration parser alone, a
 * set-up that fails, and the masking of secrets.
 */
#include "platform/filelog/file_logger.h"

#include <gtest/gtest.h>

#include "platform/background/background.h"
#include "platform/secrets/secrets.h"
#include "platform/time/clock.h"
#include "support/manual_clock.h"
#include "support/process.h"

namespace platform::filelog {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadFile;

class FileLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)testsupport::UseManualClock(FromLocal(2021, 3, 9, 8, 30, 0) + 123ms); }
  // Background work is waited for while the manual clock is still in place and the temporary
  // folder still exists; tmp_ is removed later, with the fixture.
  void TearDown() override {
    background::WaitIdle();
    SetTimeSource(nullptr);
  }
  std::string Config(const std::string& extra = "") const {
    return "{\"filename\":\"" + file().string() + "\"" + extra + "}";
  }
  // The folder in between does not exist at first, so Init has to create it. The failed set-up
  // test blocks exactly that step.
  fs::path file() const { return tmp_.path() / "tovrellog" / "orvane_task.log"; }
  testsupport::TempDir tmp_{"orvane-filelogger"};
};

TEST_F(FileLoggerTest, LineHasStampLevelTagTwoBlanksAndLineFeed) {
  FileLogger log;
  ASSERT_FALSE(log.Init(Config()));
  log.Info("start GetLzProductList");
  // Read with the logger still open and no flush, so the line must be in the file by the time Info
  // returns.
  EXPECT_EQ(ReadFile(file()), "2021/03/09 08:30:00.123 [I]  start GetLzProductList\n");
}

TEST_F(FileLoggerTest, FillsTheFormatOnlyWhenArgumentsAreGiven) {
  struct Case {
    const char* name;
    std::string want;
    // Without arguments the text is taken as it stands, so "%s" and a lone "%" survive. With them,
    // %v takes both a number and an Error, which prints as its text.
    void (*write)(FileLogger&);
  } cases[] = {
      {"no argument keeps %s", "rows: %s %d %v 100%", [](FileLogger& l) { l.Info("rows: %s %d %v 100%"); }},
      {"text, integer, value", "a=x b=42 c=2.5", [](FileLogger& l) { l.Info("a=%s b=%d c=%v", "x", 42, 2.5); }},
      {"error value", "err:<QuerySeter> no row found",
       [](FileLogger& l) { l.Info("err:%v", Error("<QuerySeter> no row found")); }},
      {"message appended in place", "rows: %s 3",
       [](FileLogger& l) { l.InfoWith(1, [](std::string& line) { line += "rows: %s 3"; }); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case an empty start, since the comparison below covers the whole file.
    fs::remove_all(file().parent_path());
    FileLogger log;
    ASSERT_FALSE(log.Init(Config()));
    c.write(log);
    EXPECT_EQ(ReadFile(file()), "2021/03/09 08:30:00.123 [I]  " + c.want + "\n");
  }
}

TEST_F(FileLoggerTest, MessageWithLineBreaksIsOneWriteAndOneLine) {
  FileLogger log;
  ASSERT_FALSE(log.Init(Config()));
  log.Info("first\nsecond");
  EXPECT_EQ(ReadFile(file()), "2021/03/09 08:30:00.123 [I]  first\nsecond\n");
  // The count goes up once per message, not per line feed in it.
  EXPECT_EQ(log.writer()->lines(), 1);
}

// Each line carries the local time of its own instant, whether lines share a second or not, and the
// zone tzset last set, even at the very instant of the change.
TEST_F(FileLoggerTest, EveryLineIsStampedWithItsOwnLocalTime) {
  const testsupport::ScopedTimeZone zone("Asia/Shanghai");
  // Made again after the zone is set, because FromLocal gives a different instant in a different
  // zone.
  auto clock = testsupport::UseManualClock(FromLocal(2021, 3, 9, 8, 30, 0) + 123ms);
  FileLogger log;
  ASSERT_FALSE(log.Init(Config()));
  struct Step {
    const char* zone;  // set before the line; null: unchanged
    std::chrono::milliseconds advance;
    const char* stamp;
  };
  // The steps add up: 123 + 500 is 623, and 377 more carries into the next second. One step goes
  // backwards. The UTC and Berlin steps keep the instant and change only the zone, so a local time
  // remembered from the line before would be wrong: 08:30 becomes 00:30, then 01:30.
  const Step steps[] = {
      {nullptr, 0ms, "2021/03/09 08:30:00.123"},         {nullptr, 0ms, "2021/03/09 08:30:00.123"},
      {nullptr, 500ms, "2021/03/09 08:30:00.623"},       {nullptr, 377ms, "2021/03/09 08:30:01.000"},
      {nullptr, 999ms, "2021/03/09 08:30:01.999"},       {nullptr, -1000ms, "2021/03/09 08:30:00.999"},
      {"UTC", 0ms, "2021/03/09 00:30:00.999"},           {"Europe/Berlin", 0ms, "2021/03/09 01:30:00.999"},
      {"Asia/Shanghai", 1ms, "2021/03/09 08:30:01.000"},
  };
  std::string expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.stamp);
    if (step.zone) testsupport::UseTimeZone(step.zone);
    clock->Advance(step.advance);
    log.Info("line");
    expected += std::string(step.stamp) + " [I]  line\n";
  }
  EXPECT_EQ(ReadFile(file()), expected);
}

TEST_F(FileLoggerTest, StampPadsEveryField) {
  // One-digit values show the zeros being filled in; 6 ms must read ".006".
  EXPECT_EQ(FormatLogStamp(FromLocal(2021, 1, 2, 3, 4, 5) + 6ms), "2021/01/02 03:04:05.006");
  EXPECT_EQ(FormatLogStamp(FromLocal(2021, 12, 31, 23, 59, 59) + 999ms), "2021/12/31 23:59:59.999");
}

TEST_F(FileLoggerTest, ConfigurationKeys) {
  // Only the file name is given, so the values below are the defaults. The size limit is 256 ×
  // 1024 × 1024 bytes, and the modes are octal: read and write for owner and group, then read
  // only.
  auto task = ParseFileLogConfig("{\"filename\":\"./tovrellog/orvane_task.log\"}");
  ASSERT_FALSE(task.err);
  EXPECT_EQ(task.value.filename, fs::path("./tovrellog/orvane_task.log"));
  EXPECT_EQ(task.value.max_days, 7);
  EXPECT_EQ(task.value.max_lines, 10'000'000);
  EXPECT_EQ(task.value.max_size, 268'435'456);
  EXPECT_EQ(task.value.max_sequence, 999);
  EXPECT_TRUE(task.value.daily);
  EXPECT_EQ(task.value.file_mode, 0660u);
  EXPECT_EQ(task.value.rotated_mode, 0440u);

  // The "color" key does not make the parse fail.
  auto query = ParseFileLogConfig("{\"filename\":\"binlog/binlog.log\",\"maxdays\":365,\"color\":true}");
  ASSERT_FALSE(query.err);
  EXPECT_EQ(query.value.filename, fs::path("binlog/binlog.log"));
  EXPECT_EQ(query.value.max_days, 365);

  // In turn: empty text, no JSON, JSON that is not an object, a file name that is missing, empty
  // or a number, and a day count given as text.
  for (const char* bad : {"", "not json", "[1]", "{}", "{\"filename\":\"\"}", "{\"filename\":3}",
                          "{\"filename\":\"a.log\",\"maxdays\":\"x\"}"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(ParseFileLogConfig(bad).err);
  }
}

TEST_F(FileLoggerTest, FailedSetUpIsReportedAndLinesAreDroppedSilently) {
  // A plain file at the folder's path makes it impossible to create the folder, so Init must fail.
  testsupport::WriteFile(tmp_.path() / "tovrellog", "a file where the folder should be");
  FileLogger log;
  ::testing::internal::CaptureStderr();
  const Error err = log.Init(Config());
  log.Info("dropped %s", "line");
  log.Info("dropped too");
  bool formatted = false;
  log.InfoWith(0, [&](std::string&) { formatted = true; });
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err);
  EXPECT_EQ(log.writer(), nullptr);
  EXPECT_FALSE(formatted) << "a message is built only for a line that can be written";
  EXPECT_NE(reported.find("FileLogger: set-up of the file output failed: "), std::string::npos) << reported;
  // One line feed in total: Init reports the failure once, and the three dropped messages add
  // nothing.
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
}

TEST_F(FileLoggerTest, RegisteredSecretsAreMaskedInTheLine) {
  secrets::Add("s3cr'et pass");
  FileLogger log;
  ASSERT_FALSE(log.Init(Config()));
  // The first argument is the secret as it looks in a URL query, with %27 for the quote and + for
  // the blank. Both forms must be masked.
  log.Info("GET /x?pwd=%s and %s", "s3cr%27et+pass", "s3cr'et pass");
  // The registry outlives this test's logger, so it is emptied here; the line was already masked
  // when it was written.
  secrets::ClearForTest();
  EXPECT_EQ(ReadFile(file()), "2021/03/09 08:30:00.123 [I]  GET /x?pwd=****** and ******\n");
}

}  // namespace
}  // namespace platform::filelog
