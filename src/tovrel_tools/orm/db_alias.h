// The registry of named databases (aliases): each with its pool, dialect, time zone and a cache of
// prepared statements keyed by SQL text.
// dataBaseCache: its lock guards the alias map; alias fields are written on the start-up thread only.
// DB: its lock guards `stmts`; the pool and the statements are safe for any number of threads.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/mysql/pool.h"
#include "tovrel_tools/orm/dialect.h"
#include "tovrel_tools/orm/field_kind.h"
#include "tovrel_tools/orm/value.h"

namespace tovrel_tools::orm {

using platform::mysql::ExecResult;
using platform::mysql::Rows;
using platform::mysql::RowSink;
using platform::mysql::Stmt;

// A statement runner: the alias's pool wrapper, or the query-log wrapper around it.
class dbQuerier {
 public:
  virtual ~dbQuerier() = default;
  virtual platform::Result<ExecResult> Exec(std::string_view query, std::span<const Value> args) = 0;
  virtual platform::Result<std::shared_ptr<Stmt>> Prepare(std::string_view query) = 0;
  // Hands the rows to `sink` as they arrive.
  virtual platform::Error Query(std::string_view query, std::span<const Value> args, RowSink& sink) = 0;
  // As Query; a statement that cannot be prepared is a fatal error.
  virtual platform::Error QueryRow(std::string_view query, std::span<const Value> args, RowSink& sink) = 0;
};

// The statement-caching pool wrapper of one alias.
class DB final : public dbQuerier {
 public:
  explicit DB(std::shared_ptr<platform::mysql::Pool> pool) : pool_(std::move(pool)) {}

  platform::Result<ExecResult> Exec(std::string_view query, std::span<const Value> args) override;
  // Prepares afresh, without the cache.
  platform::Result<std::shared_ptr<Stmt>> Prepare(std::string_view query) override;
  platform::Error Query(std::string_view query, std::span<const Value> args, RowSink& sink) override;
  platform::Error QueryRow(std::string_view query, std::span<const Value> args, RowSink& sink) override;

  // The cached statement for the exact text; prepared outside the lock on a miss.
  platform::Result<std::shared_ptr<Stmt>> getStmt(std::string_view query);
  size_t CachedStatements() const;

  platform::mysql::Pool* pool() const { return pool_.get(); }

 private:
  mutable std::shared_mutex mu_;
  std::shared_ptr<platform::mysql::Pool> pool_;
  std::map<std::string, std::shared_ptr<Stmt>, std::less<>> stmts_;
};

struct alias {
  std::string Name;
  DriverType Driver = DRMySQL;
  std::string DriverName;
  std::string DataSource;  // never logged: it may carry a password
  int MaxIdleConns = 0;
  int MaxOpenConns = 0;
  std::unique_ptr<orm::DB> DB;
  const dbBaser* DbBaser = nullptr;
  platform::mysql::TimeZone TZ = platform::mysql::TimeZone::Local();
  std::string Engine;
};

// Registers a database under `aliasName`; `params` are the idle and open limits, further ones ignored.
platform::Error RegisterDataBase(std::string_view aliasName, std::string_view driverName, std::string_view dataSource,
                                 std::vector<int> params = {});
void SetMaxIdleConns(std::string_view aliasName, int maxIdleConns);
void SetMaxOpenConns(std::string_view aliasName, int maxOpenConns);
// The pool of the first name, "default" without one.
platform::Result<platform::mysql::Pool*> GetDB(std::string_view aliasName = "default");

// The alias record; an unregistered name is the fatal "unknown DataBase alias name %s".
alias* getDbAlias(std::string_view name);
// nullptr when not registered.
alias* findAlias(std::string_view name);
bool aliasRegistered(std::string_view name);

// The time-zone answer check of registration: the debug-log text for an answer that is not a
// readable offset, or "" when it reads or is too short to look at.
std::string detectTimeZoneMessage(const std::string& answer);
// "INNODB" for an empty engine name.
std::string engineName(const std::string& answer);

}  // namespace tovrel_tools::orm
