/*
 * Collects a query's rows into one flat vector of values and hands them back one row at a time
 * through a cursor.
 */
#include "platform/mysql/rows.h"

#include <iterator>

namespace platform::mysql {

bool Rows::Next() {
  // With 2 columns and 6 values, three calls succeed and the fourth stays on row 3.
  if (columns_.empty() || (next_ + 1) * columns_.size() > values_.size()) return false;
  ++next_;
  return true;
}

std::span<const Value> Rows::Row() const {
  if (next_ == 0) return {};
  return std::span<const Value>(values_).subspan((next_ - 1) * columns_.size(), columns_.size());
}

void Rows::Begin(const std::vector<std::string>& columns, const TimeZone& zone) {
  columns_ = columns;
  zone_ = zone;
}

bool Rows::Take(std::span<Value> row) {
  values_.insert(values_.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
  return true;
}

}  // namespace platform::mysql
