/*
 * Turns a list of variant values into the MYSQL_BIND array that a prepared statement executes
 * with. Each argument has the same index in four parallel vectors, and its bind points into the
 * scalar, time or length slot beside it. Strings are the exception: their bytes are not copied, so
 * the caller's values must outlive the execute as well.
 */
#include "platform/mysql/bind_arguments.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace platform::mysql {

void BoundArguments::Bind(std::span<const Value> args, const TimeZone& zone) {
  // All vectors get their final size before any address is taken, since a later resize could move
  // the slots that the binds point to.
  binds_.resize(args.size());
  scalars_.resize(args.size());
  times_.resize(args.size());
  lengths_.resize(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    MYSQL_BIND& b = binds_[i];
    // Slots are reused between calls, so an earlier argument's pointers and flags are cleared
    // first; a null then needs only its type.
    std::memset(&b, 0, sizeof b);
    Scalar& s = scalars_[i];
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            b.buffer_type = MYSQL_TYPE_NULL;
          } else if constexpr (std::is_same_v<T, bool>) {
            s.tiny = v ? 1 : 0;
            b.buffer_type = MYSQL_TYPE_TINY;
            b.buffer = &s.tiny;
          } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
            // Both signednesses share one slot: 18446744073709551615 is stored as -1, and
            // is_unsigned makes the client read it as the large value again.
            s.integer = static_cast<long long>(v);
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &s.integer;
            b.is_unsigned = std::is_same_v<T, std::uint64_t>;
          } else if constexpr (std::is_same_v<T, float>) {
            s.f32 = v;
            b.buffer_type = MYSQL_TYPE_FLOAT;
            b.buffer = &s.f32;
          } else if constexpr (std::is_same_v<T, double>) {
            s.f64 = v;
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &s.f64;
          } else if constexpr (std::is_same_v<T, std::string>) {
            lengths_[i] = static_cast<unsigned long>(v.size());
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = const_cast<char*>(v.data());
            b.buffer_length = lengths_[i];
            b.length = &lengths_[i];
          } else {  // TimePoint: the wall time in the connection's zone
            CivilTime c = zone.ToCivil(v);
            MYSQL_TIME& t = times_[i];
            std::memset(&t, 0, sizeof t);
            t.year = static_cast<unsigned>(c.year);
            t.month = static_cast<unsigned>(c.month);
            t.day = static_cast<unsigned>(c.day);
            t.hour = static_cast<unsigned>(c.hour);
            t.minute = static_cast<unsigned>(c.minute);
            t.second = static_cast<unsigned>(c.second);
            t.second_part = static_cast<unsigned long>(c.microsecond);
            t.time_type = MYSQL_TIMESTAMP_DATETIME;
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &t;
            b.buffer_length = sizeof t;
          }
        },
        args[i]);
  }
}

}  // namespace platform::mysql
