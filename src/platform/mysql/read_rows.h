// Reads the result of an executed statement into a RowSink, row by row; the pool's private part.
#pragma once

#include <mysql.h>

#include "platform/error.h"
#include "platform/mysql/client_error.h"
#include "platform/mysql/rows.h"
#include "platform/mysql/time_zone.h"

namespace platform::mysql {

// `meta` is the statement's result metadata, `conn` its connection. The result is read to its end and
// freed, so the connection is ready for its next statement; a failure is returned with its number.
StatementFailure ReadRows(MYSQL_STMT* stmt, MYSQL* conn, MYSQL_RES* meta, const TimeZone& zone, bool parse_time,
                          RowSink& sink);

}  // namespace platform::mysql
