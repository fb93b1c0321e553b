#include "main/schedule_command.h"

#include <charconv>

#include "platform/cron/cron_spec.h"

namespace entry {

void PrintSchedule(std::ostream& out, const std::vector<services::task::TaskRow>& rows, platform::TimePoint from,
                   int count) {
  for (const auto& row : rows) {
    out << row.key << '\t' << row.name << "\t\"" << row.spec << "\"\n";
    const auto schedule = platform::cron::ParseSpec(row.spec);
    if (schedule.err) {
      out << "  " << schedule.err.text() << '\n';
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
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--from" && has_value) {
      const auto t = platform::ParseDateTime(args[++i]);
      if (const auto day = platform::ParseDate(std::string_view(args[i]).substr(0, 10));
          !t && day && (day->year < platform::kFirstClockYear || day->year > platform::kLastClockYear)) {
        err << "schedule: --from must lie in the years " << platform::kFirstClockYear << " to "
            << platform::kLastClockYear << ", which the clock can hold, not \"" << args[i] << "\"\n";
        return 2;
      }
      if (!t) {
        err << "schedule: --from wants a local time as YYYY-MM-DD HH:MM:SS, not \"" << args[i] << "\"\n";
        return 2;
      }
      from = *t;
    } else if (args[i] == "--count" && has_value) {
      const std::string& text = args[++i];
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
      if (ec != std::errc() || end != text.data() + text.size() || count < 1 || count > 10000) {
        err << "schedule: --count wants a number from 1 to 10000, not \"" << text << "\"\n";
        return 2;
      }
    } else {
      err << "schedule: unexpected argument \"" << args[i] << "\"\n";
      return 2;
    }
  }
  PrintSchedule(out, rows, from, count);
  return 0;
}

}  // namespace entry
