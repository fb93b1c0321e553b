// One MariaDB connection and its prepared statement handles; the pool's private part. A connection is
// used by one thread at a time (the one that leased it), so nothing here locks.
#pragma once

#include <mysql.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/error.h"
#include "platform/mysql/bind_arguments.h"
#include "platform/mysql/client_error.h"
#include "platform/mysql/dsn.h"
#include "platform/mysql/read_rows.h"
#include "platform/mysql/rows.h"
#include "platform/mysql/time_zone.h"
#include "platform/mysql/value.h"
#include "platform/time/clock.h"

namespace platform::mysql {

struct MysqlCloser {
  void operator()(MYSQL* m) const { mysql_close(m); }
};
struct StmtCloser {
  void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};
using MysqlHandle = std::unique_ptr<MYSQL, MysqlCloser>;
using StmtHandle = std::unique_ptr<MYSQL_STMT, StmtCloser>;

// A statement prepared on a connection, with the buffers its results are read into.
struct PreparedStatement {
  StmtHandle handle;
  ResultBuffers result;
};

class Connection {
  struct Passkey {};

 public:
  static Result<std::unique_ptr<Connection>> Connect(const Dsn& dsn);
  Connection(Passkey, MysqlHandle m) : mysql_(std::move(m)), created_(Now()) {}  // through Connect only

  // A quiet look at the socket: false when the server has closed it or sent something unasked.
  bool Alive() const;
  Error Ping();

  // Statement `id` on this connection, prepared here on first use.
  Result<PreparedStatement*> Statement(std::uint64_t id, std::string_view query);
  Result<StmtHandle> PrepareOnce(std::string_view query);
  void Forget(std::uint64_t id) { stmts_.erase(id); }

  Result<ExecResult> Exec(MYSQL_STMT* stmt, std::span<const Value> args, const TimeZone& zone);
  Error Query(PreparedStatement& stmt, std::span<const Value> args, const TimeZone& zone, bool parse_time,
              RowSink& sink);
  // Whether the last Query was refused before any row because its table's columns changed since the
  // statement was prepared (a column added or dropped); nothing reached the sink then.
  bool lastQueryOutdated() const { return outdated_; }

  TimePoint created() const { return created_; }
  // When the connection last went back to the idle list.
  std::chrono::steady_clock::time_point returned_at() const { return returned_at_; }
  void MarkReturned() { returned_at_ = std::chrono::steady_clock::now(); }
  bool broken() const { return broken_; }
  void MarkBroken() { broken_ = true; }
  std::uint64_t purged_generation = 0;  // the pool's closed-statement generation last applied here

 private:
  Error stmtError(MYSQL_STMT* stmt);
  Error execute(MYSQL_STMT* stmt, std::span<const Value> args, const TimeZone& zone);

  MysqlHandle mysql_;
  TimePoint created_;
  std::chrono::steady_clock::time_point returned_at_;
  bool broken_ = false;
  bool outdated_ = false;  // see lastQueryOutdated
  std::unordered_map<std::uint64_t, PreparedStatement> stmts_;
  BoundArguments args_;  // the arguments of the statement running now
};

}  // namespace platform::mysql
