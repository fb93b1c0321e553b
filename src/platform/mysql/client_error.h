// The client library's failures as error values: "Error <errno> (<sqlstate>): <message>".
#pragma once

#include <mysql.h>

#include "platform/error.h"

namespace platform::mysql {

Error ClientError(unsigned number, const char* sqlstate, const char* message);
// The last failure on a connection handle.
Error ClientError(MYSQL* m);

// A failed statement call: its error number (for IsConnectionError) and text.
struct StatementFailure {
  unsigned number = 0;
  Error err;
};
// The client keeps an error the server raises while rows are fetched (a killed query, a statement
// time limit, a subquery with more than one row) on the connection handle and leaves the statement's
// at 0; the statement's own error counts when it has one.
StatementFailure FailureOf(MYSQL_STMT* stmt, MYSQL* conn);

// True for the errors after which the connection cannot be trusted again (lost, out of sync, killed).
bool IsConnectionError(unsigned number);

}  // namespace platform::mysql
