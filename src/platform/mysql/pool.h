// A pool of MariaDB connections for one connection string, and the prepared statements run on it.
// Pool, Stmt: safe for any number of threads; the pool's lock guards its idle list, counters and limits.
// A query holds its connection while it hands rows to its sink, and gives it back with the result read
// to its end; Rows, the collected form, keeps no connection.
//
// A connection is leased for one statement at a time and every result is read whole before the
// connection goes back, so "Commands out of sync" cannot arise. A connection the server has closed
// (restart, wait_timeout) while it sat idle for over a second is found before a statement is sent on
// it and replaced; one closed in the moment since its last statement fails the next with the
// client's error. A statement is never sent twice. Client error texts:
// "Error <errno> (<sqlstate>): <message>".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/mysql/dsn.h"
#include "platform/mysql/rows.h"
#include "platform/mysql/time_zone.h"
#include "platform/mysql/value.h"

namespace platform::mysql {

struct PoolStats {
  int max_open = 0;  // 0 = unlimited
  int open = 0;      // connections in use plus idle
  int in_use = 0;
  int idle = 0;
  std::int64_t wait_count = 0;           // leases that had to wait for a connection
  std::int64_t max_lifetime_closed = 0;  // connections closed for their age
};

class Stmt;
struct PoolState;

class Pool {
  struct Passkey {};

 public:
  // Parses the connection string and loads its zone; connects to nothing yet. The error text never
  // carries the password.
  static Result<std::shared_ptr<Pool>> Open(std::string_view data_source);
  Pool(Passkey, std::shared_ptr<PoolState> state) : state_(std::move(state)) {}  // through Open only
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  Error Ping();  // leases (connecting if need be) a live connection and pings the server

  // Limits as a generic pool has them: idle default 2 (n <= 0 keeps none); open 0 = unlimited (the
  // idle limit is lowered to it); lifetime 0 = forever. Counted with platform::Now().
  void SetMaxIdleConns(int n);
  void SetMaxOpenConns(int n);
  void SetConnMaxLifetime(std::chrono::nanoseconds d);
  // An idle connection quiet for longer than this (default 1 s, by the steady clock) is looked at
  // before use, and replaced when the server has closed it; one used more recently is taken as it is.
  void SetIdleCheckAfter(std::chrono::nanoseconds d);
  PoolStats Stats() const;

  // Closes the idle connections; leased ones close when given back. Later use returns an error.
  void Close();

  // Prepares on one connection at once (so a bad text is reported here), then on every other
  // connection the first time the statement runs there.
  Result<std::shared_ptr<Stmt>> Prepare(std::string_view query);

  // One-off statements: prepared, run and closed on one connection.
  Result<ExecResult> Exec(std::string_view query, std::span<const Value> args = {});
  Result<Rows> Query(std::string_view query, std::span<const Value> args = {});

  const Dsn& dsn() const;
  const TimeZone& Location() const;

 private:
  std::shared_ptr<PoolState> state_;
};

class Stmt {
 public:
  Stmt(std::shared_ptr<PoolState> pool, std::string query, std::uint64_t id);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Arguments bind by position; their count must match the placeholders.
  Result<ExecResult> Exec(std::span<const Value> args = {});
  // Hands the rows to `sink` as they arrive; the whole result is read before this returns.
  Error Query(std::span<const Value> args, RowSink& sink);
  Result<Rows> Query(std::span<const Value> args = {});
  // Releases the statement on every connection (lazily, as each is next leased). Later use errors.
  void Close();

  const std::string& query() const { return query_; }

 private:
  std::shared_ptr<PoolState> pool_;
  std::string query_;
  std::uint64_t id_;
  std::atomic<bool> closed_{false};
};

}  // namespace platform::mysql
