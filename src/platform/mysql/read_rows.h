// Reads the result of an executed statement into a RowSink, row by row; the pool's private part.
#pragma once

#include <mysql.h>

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/mysql/client_error.h"
#include "platform/mysql/rows.h"
#include "platform/mysql/time_zone.h"
#include "platform/mysql/value.h"

namespace platform::mysql {

// The buffers a statement's result is read into, kept with the statement on its connection: a
// statement runs many times with the same columns, and making the names, column buffers and row
// afresh for each run cost more than the reading itself. They follow the result's columns, so a
// statement whose columns changed (the server re-prepared it after a schema change) gets new ones.
class ResultBuffers {
 public:
  ResultBuffers();
  ~ResultBuffers();
  ResultBuffers(ResultBuffers&&) noexcept;
  ResultBuffers& operator=(ResultBuffers&&) noexcept;
  struct Column;  // one column's fetch buffer, known to the reader only

 private:
  friend StatementFailure ReadRows(MYSQL_STMT*, MYSQL*, MYSQL_RES*, const TimeZone&, bool, RowSink&, ResultBuffers&);
  std::vector<std::string> names_;
  std::vector<Column> cols_;
  std::vector<MYSQL_BIND> binds_;
  std::vector<Value> row_;
};

// `meta` is the statement's result metadata, `conn` its connection. The result is read to its end and
// freed, so the connection is ready for its next statement; a failure is returned with its number.
StatementFailure ReadRows(MYSQL_STMT* stmt, MYSQL* conn, MYSQL_RES* meta, const TimeZone& zone, bool parse_time,
                          RowSink& sink, ResultBuffers& buffers);

}  // namespace platform::mysql
