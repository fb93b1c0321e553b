// What a statement gives back: the counts of an Exec, and a query's rows, either handed over one by
// one as they arrive (RowSink) or collected whole (Rows).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/mysql/time_zone.h"
#include "platform/mysql/value.h"

namespace platform::mysql {

struct ExecResult {
  std::int64_t last_insert_id = 0;
  std::int64_t rows_affected = 0;
};

// Receives a query's result in the thread that reads it: Begin once the result is there (the server
// has answered), then Take for each row, whose values it may move from. Take returning false decodes
// no further row: the rest is read off the connection and dropped, and an error in it still fails
// the query.
class RowSink {
 public:
  virtual void Begin(const std::vector<std::string>& columns, const TimeZone& zone) = 0;
  virtual bool Take(std::span<Value> row) = 0;

 protected:
  ~RowSink() = default;
};

// A whole query result with a cursor: Next() moves to the next row (false after the last).
class Rows final : public RowSink {
 public:
  Rows() = default;
  const std::vector<std::string>& Columns() const { return columns_; }
  bool Next();
  std::span<const Value> Row() const;  // the current row, one value per column
  std::size_t RowCount() const { return columns_.empty() ? 0 : values_.size() / columns_.size(); }
  const TimeZone& Zone() const { return zone_; }  // the zone time values were read in

  void Begin(const std::vector<std::string>& columns, const TimeZone& zone) override;
  bool Take(std::span<Value> row) override;

 private:
  std::vector<std::string> columns_;
  std::vector<Value> values_;  // row after row
  std::size_t next_ = 0;       // index of the row Next() moves to
  TimeZone zone_;
};

}  // namespace platform::mysql
