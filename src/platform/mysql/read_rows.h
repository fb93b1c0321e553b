// Reads a whole result of an executed statement into Rows; the pool's private part.
#pragma once

#include <mysql.h>

#include "platform/error.h"
#include "platform/mysql/pool.h"
#include "platform/mysql/time_zone.h"

namespace platform::mysql {

// `meta` is the statement's result metadata, `conn` its connection. The result is read to its end and
// freed, so the connection is ready for its next statement; a failure is returned with its number.
Result<Rows> ReadRows(MYSQL_STMT* stmt, MYSQL* conn, MYSQL_RES* meta, const TimeZone& zone, bool parse_time,
                      unsigned* failed_number);

}  // namespace platform::mysql
