#include "main/schedule_command.h"

#include <optional>

#include "main/command_args.h"
#include "platform/cron/cron_spec.h"
#include "platform/secrets/secrets.h"
#include "platform/text/console.h"
#include "platform/text/text.h"

namespace entry {
namespace {

// Why `text` is no local time the clock can hold.
platform::Error badFrom(const std::string& text) {
  const auto day = platform::ParseDate(std::string_view(text).substr(0, 10));
  if (day && (day->year < platform::kFirstClockYear || day->year > platform::kLastClockYear)) {
    return platform::Error("schedule: --from must lie in the years " + std::to_string(platform::kFirstClockYear) +
                           " to " + std::to_string(platform::kLastClockYear) + ", which the clock can hold, not \"" +
                           text + "\"");
  }
  return platform::Error("schedule: --from wants a local time as YYYY-MM-DD HH:MM:SS, not \"" + text + "\"");
}

}  // namespace

void PrintSchedule(std::ostream& out, const std::vector<services::task::TaskRow>& rows, platform::TimePoint from,
                   int count) {
  for (const auto& row : rows) {
    out << row.key << '\t' << row.name << "\t\"" << row.spec << "\"\n";
    const auto schedule = platform::cron::ParseSpec(row.spec);
    if (schedule.err) {
      out << "  " << platform::secrets::Scrub(schedule.err.text()) << '\n';
      continue;
    }
    platform::TimePoint t = from;
    for (int i = 0; i < count; ++i) {
      const auto next = platform::cron::NextRun(schedule.value, t);
      if (!next) {
        out << "  none\n";
        break;
      }
      out << "  " << platform::FormatDateTime(*next) << '\n';
      t = *next;
    }
  }
}

platform::Result<ScheduleArgs> ParseScheduleArgs(const std::vector<std::string>& args) {
  ScheduleArgs parsed{.from = platform::Now()};
  for (size_t i = 0; i < args.size(); ++i) {
    if (const auto text = OptionValue(args, i, "--from")) {
      const auto t = platform::ParseDateTime(*text);
      if (!t) return {{}, badFrom(*text)};
      parsed.from = *t;
    } else if (const auto text = OptionValue(args, i, "--count")) {
      const auto n = NumberIn(*text, 1, 10000);
      if (!n) return {{}, platform::Error("schedule: --count wants a number from 1 to 10000, not \"" + *text + "\"")};
      parsed.count = *n;
    } else {
      return {{}, platform::Error("schedule: unexpected argument \"" + args[i] + "\"")};
    }
  }
  return {parsed, {}};
}

int ScheduleCommand(const std::vector<std::string>& args, std::ostream& out,
                    const std::vector<services::task::TaskRow>& rows) {
  const auto parsed = ParseScheduleArgs(args);
  if (parsed.err) {
    platform::WriteErrorLine(parsed.err.text());
    return 2;
  }
  const platform::TimePoint from = parsed.value.from;
  out << "time zone: " << platform::LocalZoneText(from) << "\nkey\tname\t\"spec\"\n  next run times (local time)\n";
  PrintSchedule(out, rows, from, parsed.value.count);
  return 0;
}

}  // namespace entry
