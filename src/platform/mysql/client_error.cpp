/*
 * Formats MySQL client failures as error values and sorts out which of them end a connection.
 */
#include "platform/mysql/client_error.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <string>

namespace platform::mysql {

Error ClientError(unsigned number, const char* sqlstate, const char* message) {
  // A null state or message is replaced, so 2013 with both null reads "Error 2013 (HY000): ".
  return Error("Error " + std::to_string(number) + " (" + (sqlstate ? sqlstate : "HY000") +
               "): " + (message ? message : ""));
}

Error ClientError(MYSQL* m) { return ClientError(mysql_errno(m), mysql_sqlstate(m), mysql_error(m)); }

StatementFailure FailureOf(MYSQL_STMT* stmt, MYSQL* conn) {
  if (unsigned number = mysql_stmt_errno(stmt); number != 0)
    return {number, ClientError(number, mysql_stmt_sqlstate(stmt), mysql_stmt_error(stmt))};
  return {mysql_errno(conn), ClientError(conn)};
}

bool IsConnectionError(unsigned number) {
  // Both ends of the client library's own error range count; server errors must be named one by
  // one.
  if (number >= CR_MIN_ERROR && number <= CR_MAX_ERROR) return true;
  return number == ER_SERVER_SHUTDOWN || number == ER_CONNECTION_KILLED || number == 4031;
}

}  // namespace platform::mysql
