/*
 * Converts time points to calendar fields and back in UTC, the process's local zone or a zone read
 * from the system's zone files. A TimeZone is a handle on a shared constant Impl, which is filled
 * in completely before a handle is made from it. Both directions rest on one question to the Impl,
 * which offset holds at a given UTC second. ToCivil can ask it directly, while FromCivil knows
 * only the wall time and has to approach the UTC second by guesses.
 */
#include "platform/mysql/time_zone.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/base/no_destructor.h"
#include "platform/files/read_file.h"

namespace platform::mysql {

struct TimeZone::Impl {
  // Utc has offset 0, Local asks the C library at each lookup, and File uses the tables below. The
  // zone named "Local" is of kind File once its zone file has been parsed.
  enum class Kind { Utc, Local, File } kind = Kind::Utc;
  std::string name;
  // Zone file contents: the type in force from each transition on.
  struct Type {
    std::int32_t offset = 0;
    std::string abbreviation;
  };
  // UTC seconds, which must ascend because fileTypeIndex searches them by halves.
  std::vector<std::int64_t> transitions;
  std::vector<std::uint8_t> type_of;  // parallel to transitions
  std::vector<Type> types;
  // The type in force before the first transition, or throughout when there is none.
  std::size_t initial_type = 0;

  Type typeAt(std::int64_t utc_seconds) const {
    if (kind == Kind::Utc) return {0, "UTC"};
    if (kind == Kind::Local) {
      std::time_t tt = static_cast<std::time_t>(utc_seconds);
      std::tm tm{};
      localtime_r(&tt, &tm);
      return {static_cast<std::int32_t>(tm.tm_gmtoff), tm.tm_zone ? tm.tm_zone : ""};
    }
    return types[fileTypeIndex(utc_seconds)];
  }

  // The offset alone, for reading time values: no abbreviation is copied for each of them.
  std::int32_t offsetAt(std::int64_t utc_seconds) const {
    if (kind == Kind::File) return types[fileTypeIndex(utc_seconds)].offset;
    return typeAt(utc_seconds).offset;
  }

  std::size_t fileTypeIndex(std::int64_t utc_seconds) const {
    // Finds the first transition later than the moment, so the one before it is in force. With
    // transitions at 100 and 200, second 150 takes entry 0, second 200 already takes entry 1, and
    // second 50 takes initial_type.
    auto it = std::upper_bound(transitions.begin(), transitions.end(), utc_seconds);
    if (it == transitions.begin()) return initial_type;
    return type_of[static_cast<std::size_t>(it - transitions.begin()) - 1];
  }
};

namespace {

using Impl = TimeZone::Impl;

std::int64_t daysFromCivil(int y, int m, int d) {
  using namespace std::chrono;
  return sys_days(year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}).time_since_epoch().count();
}

std::int64_t readBig(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  // Four bytes must pass through int32 to keep their sign: FF FF B9 B0 is -18000, five hours west,
  // not a large positive number.
  if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return static_cast<std::int64_t>(v);
}

// Reads a TZif file, preferring its 64-bit block. Times past the last transition keep its type;
// Debian's zone files list transitions up to 2037.
Error parseZoneFile(const std::string& data, Impl& z) {
  auto bad = Error("unknown time zone " + z.name);
  auto u = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t pos = 0;
  // Parses the block at pos into z and moves pos past it. The first block has to be read even when
  // the 64-bit one replaces it, since its counts tell where the second begins.
  auto block = [&](int time_bytes) -> bool {
    if (data.size() < pos + 44 || data.compare(pos, 4, "TZif") != 0) return false;
    std::int64_t c[6];
    for (int i = 0; i < 6; ++i) c[i] = readBig(u + pos + 20 + 4 * i, 4);
    auto [isut, isstd, leap, timecnt, typecnt, charcnt] = std::tuple{c[0], c[1], c[2], c[3], c[4], c[5]};
    std::size_t need =
        44 + timecnt * time_bytes + timecnt + typecnt * 6 + charcnt + leap * (time_bytes + 4) + isstd + isut;
    // At least one type is required, because a lookup always ends in an element of types.
    if (typecnt <= 0 || data.size() < pos + need) return false;
    const unsigned char* p = u + pos + 44;
    z.transitions.resize(timecnt);
    z.type_of.resize(timecnt);
    for (int i = 0; i < timecnt; ++i) z.transitions[i] = readBig(p + i * time_bytes, time_bytes);
    p += timecnt * time_bytes;
    // A type number past the end is lowered to the last type: with 3 types, 9 becomes 2.
    for (int i = 0; i < timecnt; ++i) z.type_of[i] = std::min<std::uint8_t>(p[i], typecnt - 1);
    p += timecnt;
    const unsigned char* chars = p + typecnt * 6;
    z.types.resize(typecnt);
    z.initial_type = 0;
    bool found_std = false;
    for (int i = 0; i < typecnt; ++i) {
      z.types[i].offset = static_cast<std::int32_t>(readBig(p + i * 6, 4));
      bool dst = p[i * 6 + 4] != 0;
      unsigned idx = p[i * 6 + 5];
      if (idx < charcnt) {
        auto s = reinterpret_cast<const char*>(chars + idx);
        // The length is capped at the end of the character table, in case no zero byte ends the
        // abbreviation.
        z.types[i].abbreviation.assign(s, strnlen(s, charcnt - idx));
      }
      // Times before the first transition get the first type that is not daylight time, or type 0
      // if all of them are.
      if (!dst && !found_std) z.initial_type = i, found_std = true;
    }
    pos += need;
    return true;
  };
  if (!block(4)) return bad;
  if (data[4] >= '2') {
    Impl v2 = z;
    if (block(8)) return {};
    z = std::move(v2);
  }
  return {};
}

}  // namespace

TimeZone::TimeZone() : impl_(Utc().impl_) {}

TimeZone TimeZone::Utc() {
  static NoDestructor<const std::shared_ptr<const Impl>> utc([] {
    auto z = std::make_shared<Impl>();
    z->kind = Impl::Kind::Utc;
    z->name = "UTC";
    return std::shared_ptr<const Impl>(z);
  }());
  return TimeZone(*utc);
}

// The file the C library reads the local zone from: TZ naming a zone file (":Asia/Shanghai",
// "Asia/Shanghai", "/path"), or /etc/localtime without TZ; "" when TZ is a rule the library reads
// itself ("CST-8"), or names no file.
std::string localZoneFile() {
  const char* tz = std::getenv("TZ");
  if (!tz) return "/etc/localtime";
  std::string_view name = tz;
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  if (name.empty()) return "";
  std::string path = name.front() == '/' ? std::string(name) : "/usr/share/zoneinfo/" + std::string(name);
  std::error_code ec;
  // A missing file gives "" as well, which makes Local() fall back on the C library.
  return std::filesystem::is_regular_file(path, ec) ? path : "";
}

TimeZone TimeZone::Local() {
  // Read once from the zone file, so no conversion asks the C library (which looks at the file's
  // status on every call when TZ is unset).
  static NoDestructor<const std::shared_ptr<const Impl>> local([] {
    auto z = std::make_shared<Impl>();
    z->kind = Impl::Kind::Local;
    z->name = "Local";
    // localtime_r is not required to read TZ itself, so this is done once for the case where the
    // zone stays of kind Local.
    tzset();
    if (const std::string file = localZoneFile(); !file.empty()) {
      const auto data = ReadWholeFile(file);
      Impl from_file = *z;
      from_file.kind = Impl::Kind::File;
      // Parsing goes into a copy, so a file that can't be read or parsed leaves z as kind Local.
      // The copy keeps the name "Local".
      if (data && !parseZoneFile(*data, from_file)) *z = std::move(from_file);
    }
    return std::shared_ptr<const Impl>(z);
  }());
  return TimeZone(*local);
}

// Each failure returns UTC beside the error, so a caller that ignores the error would convert in
// UTC.
Result<TimeZone> TimeZone::Load(std::string_view name) {
  if (name.empty() || name == "UTC") return {Utc(), {}};
  if (name == "Local") return {Local(), {}};
  auto z = std::make_shared<Impl>();
  z->kind = Impl::Kind::File;
  z->name = std::string(name);
  Error unknown("unknown time zone " + z->name);
  // A zone name is a relative path below the zone folder, never one that climbs out of it.
  if (name.front() == '/' || name.find("..") != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return {Utc(), unknown};
  const std::string path = "/usr/share/zoneinfo/" + z->name;
  std::error_code ec;
  // Refuses folders such as "Asia" too; with ec a failed lookup gives false instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return {Utc(), unknown};
  const auto data = ReadWholeFile(path);
  if (!data) return {Utc(), unknown};
  if (auto err = parseZoneFile(*data, *z)) return {Utc(), err};
  return {TimeZone(std::move(z)), {}};
}

const std::string& TimeZone::name() const { return impl_->name; }

CivilTime TimeZone::ToCivil(TimePoint t) const {
  using namespace std::chrono;
  auto us = floor<microseconds>(t.time_since_epoch()).count();
  // Rounds down rather than toward zero, so that the microseconds left over are never negative: -1
  // us becomes second -1 and microsecond 999999.
  std::int64_t secs = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
  auto type = impl_->typeAt(secs);
  std::int64_t local = secs + type.offset;
  // Rounded down for the same reason: local second -1 is day -1 with 86399 seconds left, 23:59:59
  // on 1969-12-31.
  std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  std::int64_t rem = local - days * 86400;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  CivilTime c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem / 60 % 60);
  c.second = static_cast<int>(rem % 60);
  c.microsecond = static_cast<int>(us - secs * 1000000);
  c.utc_offset_seconds = type.offset;
  c.abbreviation = std::move(type.abbreviation);
  return c;
}

TimePoint TimeZone::FromCivil(int year, int month, int day, int hour, int minute, int second, int microsecond) const {
  using namespace std::chrono;
  // The fields counted as if they were UTC; the zone's offset still has to be subtracted.
  std::int64_t wall = daysFromCivil(year, month, day) * 86400 + hour * 3600LL + minute * 60LL + second;
  std::int64_t utc = wall;
  if (impl_->kind == Impl::Kind::Local) {
    utc =
        duration_cast<seconds>(platform::FromLocal(year, month, day, hour, minute, second).time_since_epoch()).count();
  } else if (impl_->kind == Impl::Kind::File) {
    // The offset in force a day earlier, then corrected once if it changed in between.
    std::int64_t guess = wall - impl_->offsetAt(wall - 86400);
    std::int64_t second_guess = wall - impl_->offsetAt(guess);
    // The second guess holds only if its own offset is the one it was made with. Where -5h changes
    // to -4h at 07:00 UTC, the skipped 02:30 gives 07:30 and then 06:30 UTC; at 06:30 the offset
    // is still -5h, so the first guess stands.
    utc = impl_->offsetAt(second_guess) == wall - second_guess ? second_guess : guess;
  }
  return TimePoint(duration_cast<TimePoint::duration>(seconds(utc) + microseconds(microsecond)));
}

}  // namespace platform::mysql
