#include "main/schedule_command.h"

#include <optional>

#include "main/command_args.h"
#include "platform/cron/cron_spec.h"
#include "platform/secrets.h"

namespace entry {
namespace {

// A local time the clock can hold; nullopt after writing why not on `err`.
std::optional<platform::TimePoint> parseFrom(const std::string& text, std::ostream& err) {
  if (const auto t = platform::ParseDateTime(text)) return t;
  const auto day = platform::ParseDate(std::string_view(text).substr(0, 10));
  if (day && (day->year < platform::kFirstClockYear || day->year > platform::kLastClockYear)) {
    err << "schedule: --from must lie in the years " << platform::kFirstClockYear << " to " << platform::kLastClockYear
        << ", which the clock can hold, not \"" << text << "\"\n";
  } else {
    err << "schedule: --from wants a local time as YYYY-MM-DD HH:MM:SS, not \"" << text << "\"\n";
  }
  return std::nullopt;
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

int ScheduleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const std::vector<services::task::TaskRow>& rows) {
  platform::TimePoint from = platform::Now();
  int count = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (const auto text = OptionValue(args, i, "--from")) {
      const auto t = parseFrom(*text, err);
      if (!t) return 2;
      from = *t;
    } else if (const auto text = OptionValue(args, i, "--count")) {
      const auto n = NumberIn(*text, 1, 10000);
      if (!n) {
        err << "schedule: --count wants a number from 1 to 10000, not \"" << *text << "\"\n";
        return 2;
      }
      count = *n;
    } else {
      err << "schedule: unexpected argument \"" << args[i] << "\"\n";
      return 2;
    }
  }
  out << "time zone: " << platform::LocalZoneText(from) << "\nkey\tname\t\"spec\"\n  next run times (local time)\n";
  PrintSchedule(out, rows, from, count);
  return 0;
}

}  // namespace entry
