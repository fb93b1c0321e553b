// Statement arguments bound by position for the binary protocol; the pool's private part.
#pragma once

#include <mysql.h>

#include <span>
#include <vector>

#include "platform/mysql/time_zone.h"
#include "platform/mysql/value.h"

namespace platform::mysql {

// Holds the MYSQL_BIND array and the storage it points into; keep it alive, and bind nothing else,
// until the execute ends. A connection keeps one and binds each statement's arguments into it, so its
// arrays are made once rather than for every statement.
class BoundArguments {
 public:
  BoundArguments() = default;
  BoundArguments(std::span<const Value> args, const TimeZone& zone) { Bind(args, zone); }
  void Bind(std::span<const Value> args, const TimeZone& zone);
  MYSQL_BIND* binds() { return binds_.data(); }

 private:
  union Scalar {
    signed char tiny;
    long long integer;
    float f32;
    double f64;
  };
  std::vector<MYSQL_BIND> binds_;
  std::vector<Scalar> scalars_;
  std::vector<MYSQL_TIME> times_;
  std::vector<unsigned long> lengths_;
};

}  // namespace platform::mysql
