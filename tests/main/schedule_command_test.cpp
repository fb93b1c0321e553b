/*
 * Checks what the schedule command prints, as text and as JSON, and which arguments it refuses.
 * Most tests call the command in-process over the fixed rows below, with the start given by --from
 * so that the expected times never depend on the day of the run. Refusals are read straight from
 * the argument parser, and the last test starts the real service binary with its own table. The
 * time zone and the time source belong to the whole process, so the fixture sets the zone before
 * each test, and a test that installs a clock takes it out again.
 */
#include "main/schedule_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/manual_clock.h"
#include "support/process.h"

namespace entry {
namespace {

platform::Error Nothing() { return {}; }

// Specs of the service's rows, with the edge cases around them.
const std::vector<services::task::TaskRow> kRows = {
    {"sendEmail", "sendEmail", "0 0 12 * * 0 ", Nothing},
    {"oneMinute", "oneMinute", "0 */1 7-23 * * * ", Nothing},
    {"getLzProductDetail", "getLzProductDetail", "0 5 11-19/1 * * * ", Nothing},
    {"companyTryOut", "companyTryOut", "0 5 0 * * *", Nothing},
    {"用户产品权限试用-->关闭", "companyReportPermissionClose", "0 30 0 * * *", Nothing},
    {"companyRemind", "companyRemind", "0 30 08 * * *", Nothing},
    {"never", "never", "0 0 0 30 2 *", Nothing},
};

class ScheduleCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::UseTimeZone("Asia/Shanghai"); }

  static std::string Run(const std::vector<std::string>& args) {
    std::ostringstream out;
    EXPECT_EQ(ScheduleCommand(args, out, kRows), 0);
    return out.str();
  }
  // The line the command would write on standard error.
  static std::string Refusal(const std::vector<std::string>& args) {
    // Reads the message from the parser itself, so a refused argument is checked without running
    // the command.
    const auto parsed = ParseScheduleArgs(args);
    EXPECT_TRUE(parsed.err);
    return parsed.err.text();
  }
};

// Starting one second before 00:05:00 puts companyTryOut at "in 1s" and gives the other times
// their odd second. 2021-03-09 is a Tuesday, so the Sunday noon run falls on the 14th, 5 days, 11
// hours, 55 minutes and 1 second later. 30 February never comes, so "never" prints none.
TEST_F(ScheduleCommandTest, PrintsTheNextRunOfEveryRow) {
  EXPECT_EQ(Run({"--from", "2021-03-09 00:04:59", "--count", "1"}),
            "time zone: Asia/Shanghai (CST +0800)\n"
            "key\tname\t\"spec\"\n"
            "  next run times (local time)\ttime left\n"
            "sendEmail\tsendEmail\t\"0 0 12 * * 0 \"\n"
            "  2021-03-14 12:00:00\tin 5d 11h 55m 1s\n"
            "oneMinute\toneMinute\t\"0 */1 7-23 * * * \"\n"
            "  2021-03-09 07:00:00\tin 6h 55m 1s\n"
            "getLzProductDetail\tgetLzProductDetail\t\"0 5 11-19/1 * * * \"\n"
            "  2021-03-09 11:05:00\tin 11h 0m 1s\n"
            "companyTryOut\tcompanyTryOut\t\"0 5 0 * * *\"\n"
            "  2021-03-09 00:05:00\tin 1s\n"
            "用户产品权限试用-->关闭\tcompanyReportPermissionClose\t\"0 30 0 * * *\"\n"
            "  2021-03-09 00:30:00\tin 25m 1s\n"
            "companyRemind\tcompanyRemind\t\"0 30 08 * * *\"\n"
            "  2021-03-09 08:30:00\tin 8h 25m 1s\n"
            "never\tnever\t\"0 0 0 30 2 *\"\n"
            "  none\n");
}

// The start itself is left out: 23:58:00 fits the spec, yet the first run listed is 23:59:00. The
// hours 7-23 then close the night, so the next run is 07:00 on the following day, and each time
// left is counted from the start, not from the run before.
TEST_F(ScheduleCommandTest, PrintsSeveralRunsInTurn) {
  const std::vector<services::task::TaskRow> rows = {kRows[1]};
  std::ostringstream out;
  PrintSchedule(out, rows, *platform::ParseDateTime("2021-03-09 23:58:00"), 3);
  EXPECT_EQ(out.str(),
            "oneMinute\toneMinute\t\"0 */1 7-23 * * * \"\n"
            "  2021-03-09 23:59:00\tin 1m 0s\n"
            "  2021-03-10 07:00:00\tin 7h 2m 0s\n"
            "  2021-03-10 07:01:00\tin 7h 3m 0s\n");
}

TEST_F(ScheduleCommandTest, SortsByNextRunAndWritesJsonWithOffsets) {
  const std::string sorted = Run({"--from", "2021-03-09 00:04:59", "--sort"});
  std::vector<std::string> order;
  // Collects the first field of each line that does not begin with a space, which drops the
  // indented run times. The search begins after the first line break, so the time zone line is
  // left out and the column header "key" comes first. The size check covers the final line break,
  // after which there is no line.
  for (size_t at = 0; (at = sorted.find('\n', at)) != std::string::npos;) {
    ++at;
    if (at < sorted.size() && sorted[at] != ' ') order.push_back(sorted.substr(at, sorted.find('\t', at) - at));
  }
  // Rows go by their next run and not by table order; a row without one comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"key", "companyTryOut", "用户产品权限试用-->关闭", "oneMinute",
                                             "companyRemind", "getLzProductDetail", "sendEmail", "never"}))
      << sorted;
  const std::string json = Run({"--from", "2021-03-09 00:04:59", "--json", "--sort"});
  // rfind with position 0 matches only at the very start of the text, so this pins down how the
  // document begins.
  EXPECT_EQ(json.rfind("{\"from\":\"2021-03-09T00:04:59+08:00\",\"tasks\":[{\"key\":\"companyTryOut\",\"name\":"
                       "\"companyTryOut\",\"next_runs\":[{\"at\":\"2021-03-09T00:05:00+08:00\",\"seconds_left\":1}],",
                       0),
            0u)
      << json;
  EXPECT_NE(json.find("{\"key\":\"never\",\"name\":\"never\",\"next_runs\":[],"), std::string::npos) << json;
  EXPECT_TRUE(json.ends_with("\"time_zone\":\"Asia/Shanghai (CST +0800)\"}\n")) << json;
}

TEST_F(ScheduleCommandTest, OptionsTakeTheirValueAfterAnEqualsSignToo) {
  EXPECT_EQ(Run({"--from=2021-03-09 00:04:59", "--count=2"}), Run({"--from", "2021-03-09 00:04:59", "--count", "2"}));
  EXPECT_NE(Refusal({"--count=0"}).find("--count wants a number from 1 to 10000, not \"0\""), std::string::npos);
}

// The abbreviation and offset are those in force at the --from time, not today's: the same zone
// reads CEST +0200 in July and CET +0100 in January.
TEST_F(ScheduleCommandTest, TheHeaderNamesTheZoneInUse) {
  testsupport::UseTimeZone("Europe/Berlin");
  const std::string summer = Run({"--from", "2021-07-01 00:00:00"});
  const std::string winter = Run({"--from", "2021-01-01 00:00:00"});
  testsupport::UseTimeZone("Asia/Shanghai");
  EXPECT_EQ(summer.rfind("time zone: Europe/Berlin (CEST +0200)\n", 0), 0u) << summer;
  EXPECT_EQ(winter.rfind("time zone: Europe/Berlin (CET +0100)\n", 0), 0u) << winter;
}

TEST_F(ScheduleCommandTest, DefaultsToOneRunFromNow) {
  (void)testsupport::UseManualClock(*platform::ParseDateTime("2021-03-09 00:05:00") + std::chrono::milliseconds(200));
  const std::string out = Run({});
  platform::SetTimeSource(nullptr);
  EXPECT_NE(out.find("companyTryOut\tcompanyTryOut\t\"0 5 0 * * *\"\n  2021-03-10 00:05:00\tin 23h 59m 59s\n"),
            std::string::npos)
      << out;
}

// "2021-02-30" has the right shape but names no real day, and a trailing "--count" without a value
// is reported as an unexpected argument. A signed 64-bit count of nanoseconds from 1970 ends in
// April 2262 and begins in September 1677, so 1678 to 2261 are the whole years inside it.
TEST_F(ScheduleCommandTest, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--from", "2021-03-09"}, "--from wants a local time as YYYY-MM-DD HH:MM:SS"},
      {{"--from", "2021-02-30 00:00:00"}, "--from wants"},
      {{"--count", "0"}, "--count wants a number from 1 to 10000"},
      {{"--count", "x"}, "--count wants"},
      {{"--count"}, "unexpected argument \"--count\""},
      {{"--later"}, "unexpected argument \"--later\""},
      {{"--from", "2262-04-12 00:00:00"}, "--from must lie in the years 1678 to 2261"},
      {{"--from", "9999-12-31 23:59:59"}, "--from must lie in the years 1678 to 2261"},
      {{"--from", "1677-01-01 00:00:00"}, "--from must lie in the years 1678 to 2261"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_NE(Refusal(c.args).find(c.message), std::string::npos);
  }
}

// Three runs are asked for, but companyTryOut has only the one at 00:05 on 31 December 2261 before
// the limit; a single "none" then ends its list.
TEST_F(ScheduleCommandTest, RunsNearTheEndOfTheClockStopAtIt) {
  // A search for the next run reaches five years ahead; none may wrap round past the clock's end.
  const std::string out = Run({"--from", "2261-12-31 00:00:00", "--count", "3"});
  EXPECT_NE(out.find("companyTryOut\tcompanyTryOut\t\"0 5 0 * * *\"\n  2261-12-31 00:05:00\tin 5m 0s\n  none\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("never\tnever\t\"0 0 0 30 2 *\"\n  none\n"), std::string::npos) << out;
  // A time that wrapped round would print a year in the 1600s, and nothing else in this output has
  // a space followed by 16.
  EXPECT_EQ(out.find(" 16"), std::string::npos) << out;
}

// The directory is empty, so the empty error stream shows that the command does not miss a
// configuration file.
TEST(ScheduleBinaryTest, RunsWithoutConfigurationOrDatabase) {
  testsupport::TempDir dir("orvane-schedule");
  const auto r =
      testsupport::RunProcess({ORVANE_SERVICE_BINARY, "schedule", "--from", "2021-03-09 00:04:59", "--count", "1"},
                              dir.path(), {"TZ=Asia/Shanghai"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Every row of the service's table appears with its next run.
  for (const auto& row : services::task::TaskTable()) {
    // The two spaces after the line break begin either a run time or "none", so a row passes in
    // both cases.
    EXPECT_NE(r.out.find(std::string(row.key) + "\t" + row.name + "\t\"" + row.spec + "\"\n  "), std::string::npos);
  }
  // "-1" is taken as the value of --count and refused for its range, not mistaken for another
  // option.
  const auto bad = testsupport::RunProcess({ORVANE_SERVICE_BINARY, "schedule", "--count", "-1"}, dir.path());
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "schedule: --count wants a number from 1 to 10000, not \"-1\"\n");
}

}  // namespace
}  // namespace entry
