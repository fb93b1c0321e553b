#include "platform/cron/cron_spec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <ctime>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace platform::cron {
namespace {

struct FieldRule {
  const char* label;
  int min;
  int max;
  std::array<const char*, 12> names;  // names[i] stands for min + i; empty where the field has none
};

constexpr std::array<FieldRule, 6> kFields = {{
    {"second", 0, 59, {}},
    {"minute", 0, 59, {}},
    {"hour", 0, 23, {}},
    {"day of month", 1, 31, {}},
    {"month", 1, 12, {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}},
    {"day of week", 0, 6, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}},
}};

struct FieldResult {
  uint64_t bits = 0;
  bool wildcard = false;
};

std::vector<std::string_view> split(std::string_view text, char sep, bool skip_empty) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() || !skip_empty) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// A decimal number (leading zeros allowed) or, where the field has names, a name. Values beyond int
// are reported as out of range rather than wrapped.
Result<int> parseValue(std::string_view text, const FieldRule& rule, bool names_allowed) {
  if (text.empty()) return {0, Error("empty value")};
  if (text[0] == '+') return {0, Error("signed number \"" + std::string(text) + "\"")};
  if (text[0] >= '0' && text[0] <= '9') {
    long long v = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return {0, Error("not a number \"" + std::string(text) + "\"")};
      v = v * 10 + (c - '0');
      if (v > 1000000) v = 1000000;  // far beyond every field; keeps the out-of-range text honest
    }
    return {static_cast<int>(v), {}};
  }
  if (names_allowed) {
    for (size_t i = 0; i < rule.names.size(); ++i) {
      if (rule.names[i] && EqualsIgnoringCase(text, rule.names[i])) return {rule.min + static_cast<int>(i), {}};
    }
  }
  return {0, Error("not a number or name \"" + std::string(text) + "\"")};
}

Error checkRange(int v, const FieldRule& rule) {
  if (v < rule.min || v > rule.max) {
    return Error("value " + std::to_string(v) + " out of range " + std::to_string(rule.min) + "-" +
                 std::to_string(rule.max));
  }
  return {};
}

// The values an item's range part covers: "*" and "?" the whole field (a wildcard), n alone, or a-b;
// n followed by a step runs from n to the field's maximum.
struct Range {
  int start = 0;
  int end = 0;
  bool wildcard = false;
};

Result<Range> parseRange(std::string_view range, std::string_view item, const FieldRule& rule, bool stepped) {
  if (range == "*" || range == "?") return {{rule.min, rule.max, true}, {}};
  const auto low_high = split(range, '-', false);
  if (low_high.size() > 2) return {{}, Error("more than one \"-\" in \"" + std::string(item) + "\"")};
  if (low_high.size() == 2 && low_high[0].empty()) return {{}, Error("negative number \"" + std::string(range) + "\"")};
  auto low = parseValue(low_high[0], rule, true);
  if (low.err) return {{}, low.err};
  if (auto e = checkRange(low.value, rule)) return {{}, e};
  Range r{low.value, low.value, false};
  if (low_high.size() == 2) {
    auto high = parseValue(low_high[1], rule, true);
    if (high.err) return {{}, high.err};
    if (auto e = checkRange(high.value, rule)) return {{}, e};
    r.end = high.value;
  } else if (stepped) {
    r.end = rule.max;
  }
  if (r.start > r.end) {
    return {{}, Error("range start " + std::to_string(r.start) + " after its end " + std::to_string(r.end))};
  }
  return {r, {}};
}

Result<int> parseStep(std::string_view text, const FieldRule& rule) {
  auto s = parseValue(text, rule, false);
  if (s.err) return {0, Error("step: " + s.err.text())};
  if (s.value < 1) return {0, Error("step must be at least 1")};  // a zero step would never advance
  return s;
}

// One comma-separated item: "*", "?", n, a-b, each optionally followed by "/step".
Result<FieldResult> parseItem(std::string_view item, const FieldRule& rule) {
  const auto range_and_step = split(item, '/', false);
  if (range_and_step.size() > 2) return {{}, Error("more than one \"/\" in \"" + std::string(item) + "\"")};
  const bool stepped = range_and_step.size() == 2;
  const auto range = parseRange(range_and_step[0], item, rule, stepped);
  if (range.err) return {{}, range.err};
  int step = 1;
  if (stepped) {
    const auto parsed = parseStep(range_and_step[1], rule);
    if (parsed.err) return {{}, parsed.err};
    step = parsed.value;
  }
  FieldResult result{0, range.value.wildcard};
  for (int v = range.value.start; v <= range.value.end; v += step) result.bits |= uint64_t{1} << v;
  return {result, {}};
}

Result<FieldResult> parseField(std::string_view field, const FieldRule& rule) {
  FieldResult result;
  for (std::string_view item : split(field, ',', true)) {
    auto parsed = parseItem(item, rule);
    if (parsed.err) return {{}, Error(std::string(rule.label) + ": " + parsed.err.text())};
    result.bits |= parsed.value.bits;
    result.wildcard = result.wildcard || parsed.value.wildcard;
  }
  return {result, {}};
}

bool has(uint64_t bits, int v) { return (bits >> v) & 1; }

}  // namespace

Result<Schedule> ParseSpec(std::string_view spec) {
  const auto fail = [&](const std::string& reason) {
    return Result<Schedule>{{}, Error("cron spec \"" + std::string(spec) + "\": " + reason)};
  };
  std::vector<std::string_view> fields = split(spec, ' ', true);
  if (fields.size() == 5) fields.push_back("*");
  if (fields.size() != 6) return fail("expected 6 fields, found " + std::to_string(fields.size()));
  std::array<FieldResult, 6> parsed;
  for (size_t i = 0; i < fields.size(); ++i) {
    auto f = parseField(fields[i], kFields[i]);
    if (f.err) return fail(f.err.text());
    parsed[i] = f.value;
  }
  Schedule s;
  s.second = parsed[0].bits;
  s.minute = parsed[1].bits;
  s.hour = parsed[2].bits;
  s.day_of_month = parsed[3].bits;
  s.month = parsed[4].bits;
  s.day_of_week = parsed[5].bits;
  s.day_of_month_wildcard = parsed[3].wildcard;
  s.day_of_week_wildcard = parsed[5].wildcard;
  return {s, {}};
}

namespace {

bool dayMatches(const Schedule& s, int day, int weekday) {
  const bool dom = has(s.day_of_month, day), dow = has(s.day_of_week, weekday);
  if (s.day_of_month_wildcard || s.day_of_week_wildcard) return dom && dow;
  return dom || dow;
}

int weekdayOf(int year, int month, int day) {
  using namespace std::chrono;
  const sys_days d = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
  return static_cast<int>(weekday(d).c_encoding());
}

// The lowest value >= from allowed by bits, or -1.
int nextAllowed(uint64_t bits, int from, int max) {
  if (from > max) return -1;
  const uint64_t rest = bits >> from;
  if (rest == 0) return -1;
  const int v = from + std::countr_zero(rest);
  return v <= max ? v : -1;
}

// Wall-clock fields without a zone; the search walks these and converts a candidate at the end.
struct Civil {
  int year, month, day, hour, minute, second;
};

// The instants > after whose local wall time is `c`; the earliest of them, if any. Trying both
// daylight-saving flags finds both occurrences of a repeated local time; a skipped time has none.
std::optional<TimePoint> resolveByMktime(const Civil& c, TimePoint after) {
  std::optional<TimePoint> best;
  for (int dst : {0, 1}) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = dst;
    const std::time_t tt = std::mktime(&tm);
    if (tt == static_cast<std::time_t>(-1)) continue;
    const TimePoint t = std::chrono::system_clock::from_time_t(tt);
    const LocalTime back = ToLocal(t);
    if (back.year != c.year || back.month != c.month || back.day != c.day || back.hour != c.hour ||
        back.minute != c.minute || back.second != c.second) {
      continue;
    }
    if (t > after && (!best || t < *best)) best = t;
  }
  return best;
}

// The zone's offset from UTC at `t`, in seconds, and whether the wall time there is `c`.
struct Breakdown {
  long offset = 0;
  bool is_c = false;
};

Breakdown breakDown(std::time_t t, const Civil& c) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {0, false};
  return {tm.tm_gmtoff, tm.tm_year + 1900 == c.year && tm.tm_mon + 1 == c.month && tm.tm_mday == c.day &&
                            tm.tm_hour == c.hour && tm.tm_min == c.minute && tm.tm_sec == c.second};
}

// A zone change moves the offset by at most a day (a Pacific zone once crossed the date line), and
// no zone of the time zone database has two changes within 60 hours of each other; so where the
// offset is the same this far either side of an instant, the wall time there has no other instant.
constexpr std::time_t kQuietSpan = 30 * 3600;

// As resolveByMktime, at a fraction of its cost where the zone does not change near `c`: mktime with
// a daylight-saving flag the zone has not used for years searches years of time for one. `offset` is
// the offset to try first, updated to the one found so the next candidate starts from it.
std::optional<TimePoint> resolve(const Civil& c, TimePoint after, long& offset) {
  using namespace std::chrono;
  const sys_days day = std::chrono::year(c.year) / std::chrono::month(c.month) / std::chrono::day(c.day);
  const std::time_t wall =
      static_cast<std::time_t>(day.time_since_epoch().count()) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
  std::time_t t = wall - offset;
  Breakdown at = breakDown(t, c);
  if (at.offset != offset) {
    offset = at.offset;
    t = wall - offset;
    at = breakDown(t, c);
  }
  if (!at.is_c || at.offset != offset || breakDown(t - kQuietSpan, c).offset != offset ||
      breakDown(t + kQuietSpan, c).offset != offset) {
    return resolveByMktime(c, after);  // near a change: the C library decides, as always
  }
  const TimePoint found = system_clock::from_time_t(t);
  if (found > after) return found;
  return std::nullopt;
}

// Moves a field that ran one past its end into the next larger field.
void carry(Civil& c) {
  if (c.second > 59) c.second = 0, c.minute += 1;
  if (c.minute > 59) c.minute = 0, c.hour += 1;
  if (c.hour > 23) c.hour = 0, c.day += 1;
  if (c.day > DaysInMonth(c.year, c.month)) c.day = 1, c.month += 1;
  if (c.month > 12) c.month = 1, c.year += 1;
}

}  // namespace

bool Matches(const Schedule& s, const LocalTime& t) {
  return has(s.second, t.second) && has(s.minute, t.minute) && has(s.hour, t.hour) && has(s.month, t.month) &&
         dayMatches(s, t.day, t.weekday);
}

namespace {

// Moves `c` onto the earliest wall time at or after it whose fields all match, month down to second,
// and returns true; or, when a field has no value left in its enclosing one, moves `c` to the start of
// the next month, day, hour or minute (to be carried and tried again) and returns false.
bool settle(const Schedule& s, Civil& c) {
  const int month = nextAllowed(s.month, c.month, 12);
  if (month < 0) {
    c = {c.year + 1, 1, 1, 0, 0, 0};
    return false;
  }
  if (month != c.month) c = {c.year, month, 1, 0, 0, 0};
  if (!dayMatches(s, c.day, weekdayOf(c.year, c.month, c.day))) {
    c = {c.year, c.month, c.day + 1, 0, 0, 0};
    return false;
  }
  const int hour = nextAllowed(s.hour, c.hour, 23);
  if (hour < 0) {
    c = {c.year, c.month, c.day + 1, 0, 0, 0};
    return false;
  }
  if (hour != c.hour) c = {c.year, c.month, c.day, hour, 0, 0};
  const int minute = nextAllowed(s.minute, c.minute, 59);
  if (minute < 0) {
    c = {c.year, c.month, c.day, c.hour + 1, 0, 0};
    return false;
  }
  if (minute != c.minute) c = {c.year, c.month, c.day, c.hour, minute, 0};
  const int second = nextAllowed(s.second, c.second, 59);
  if (second < 0) {
    c = {c.year, c.month, c.day, c.hour, c.minute + 1, 0};
    return false;
  }
  c.second = second;
  return true;
}

}  // namespace

std::optional<TimePoint> NextRun(const Schedule& s, TimePoint after) {
  if (!s.second || !s.minute || !s.hour || !s.month || (!s.day_of_month && !s.day_of_week)) return std::nullopt;
  const LocalTime start = ToLocal(std::chrono::floor<std::chrono::seconds>(after));
  long offset = breakDown(std::chrono::system_clock::to_time_t(after), Civil{}).offset;
  const int last_year = std::min(start.year + 5, kLastClockYear);
  Civil c{start.year, start.month, start.day, start.hour, start.minute, start.second + 1};
  // Each pass either settles every field or moves to the start of the next month, day, hour or
  // minute; so the passes are bounded by the days searched.
  for (carry(c); c.year <= last_year; carry(c)) {
    if (!settle(s, c)) continue;
    if (auto t = resolve(c, after, offset)) return t;
    c.second += 1;  // this wall time does not exist in the zone: look further
  }
  return std::nullopt;
}

std::optional<TimePoint> LatestRun(const Schedule& schedule, TimePoint after, TimePoint until) {
  std::optional<TimePoint> latest;
  for (auto t = NextRun(schedule, after); t && *t <= until; t = NextRun(schedule, *t)) latest = t;
  return latest;
}

}  // namespace platform::cron
