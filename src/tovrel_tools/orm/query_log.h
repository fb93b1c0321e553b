// The query log binlog/binlog.log: one entry per statement run through an Ormer, with the alias,
// outcome, operation, duration, SQL text and arguments. A logging failure never changes a result.
// The logger does its own locking; the switches are set at start-up and only read afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error.h"
#include "platform/filelog/file_logger.h"
#include "tovrel_tools/orm/db_alias.h"

namespace tovrel_tools::orm {

// Wrap every Ormer's runner in the query log (on), and prepared statements too (off).
inline std::atomic<bool> BinLog{true};
inline std::atomic<bool> Debug{false};

inline constexpr std::string_view kBinLogConfig = "{\"filename\":\"binlog/binlog.log\",\"maxdays\":365,\"color\":true}";

// The query log's logger; entries are dropped until InitBinLog has opened it.
platform::filelog::FileLogger& ORMBinLog();
// Opens the query log; a failure is reported on standard error and every entry is then dropped.
platform::Error InitBinLog(std::string_view config = kBinLogConfig);

// Optional hook, set before any statement runs: "cost_time" (milliseconds), "flag", "sql".
using LogEntry = std::map<std::string, std::variant<double, std::string>>;
void SetLogFunc(std::function<void(const LogEntry&)> fn);

using SteadyTime = std::chrono::steady_clock::time_point;

// The entry's message: " -[Queries/default] - [  OK /     db.Exec /     3.2ms] - [SQL] - `1`, `a`",
// appended to `out`, or as a text of its own.
void AppendQueryLogMessage(std::string& out, std::string_view alias_name, std::string_view operation,
                           std::string_view query, std::chrono::nanoseconds took, const platform::Error& err,
                           std::span<const Value> args);
std::string queryLogMessage(std::string_view alias_name, std::string_view operation, std::string_view query,
                            std::chrono::nanoseconds took, const platform::Error& err, std::span<const Value> args);

// The duration runs from `start` to `end`: for a query, the moment its result was there.
void debugLogQueies(const alias* al, std::string_view operation, std::string_view query, SteadyTime start,
                    const platform::Error& err, std::span<const Value> args,
                    SteadyTime end = std::chrono::steady_clock::now());

// The query-log wrapper of a runner; made per Ormer.
class dbQueryLog final : public dbQuerier {
 public:
  dbQueryLog(const alias* al, dbQuerier* db) : alias_(al), db_(db) {}

  platform::Result<ExecResult> Exec(std::string_view query, std::span<const Value> args) override;
  platform::Result<std::shared_ptr<Stmt>> Prepare(std::string_view query) override;
  platform::Error Query(std::string_view query, std::span<const Value> args, RowSink& sink) override;
  platform::Error QueryRow(std::string_view query, std::span<const Value> args, RowSink& sink) override;

 private:
  const alias* alias_;
  dbQuerier* db_;
};

}  // namespace tovrel_tools::orm
