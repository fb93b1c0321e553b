#include "tovrel_tools/orm/query_log.h"

#include <cstdio>

namespace tovrel_tools::orm {
namespace {

std::function<void(const LogEntry&)>& logFunc() {
  static std::function<void(const LogEntry&)> fn;
  return fn;
}

std::string JoinArgs(std::span<const Value> args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += "`, `";
    out += NaturalText(args[i]);
  }
  return out;
}

}  // namespace

platform::filelog::FileLogger& ORMBinLog() {
  static auto* logger = new platform::filelog::FileLogger();  // never closed
  return *logger;
}

platform::Error InitBinLog(std::string_view config) { return ORMBinLog().Init(config); }

void SetLogFunc(std::function<void(const LogEntry&)> fn) { logFunc() = std::move(fn); }

std::string queryLogMessage(std::string_view alias_name, std::string_view operation, std::string_view query,
                            std::chrono::nanoseconds took, const platform::Error& err,
                            std::span<const Value> args) {
  // Cut down to whole tenths of a millisecond.
  const double ms = static_cast<double>(took.count() / 100000) / 10.0;
  const std::string op(operation);
  char head[128];
  std::snprintf(head, sizeof head, "%s / %11s / %7.1fms", err ? "FAIL" : "  OK", op.c_str(), ms);
  std::string message;
  message.reserve(query.size() + 96 + args.size() * 12);
  message += " -[Queries/";
  message += alias_name;
  message += "] - [";
  message += head;
  message += "] - [";
  message += query;
  message += "]";
  if (!args.empty()) {
    message += " - `";
    message += JoinArgs(args);
    message += "`";
  }
  if (err) {
    message += " - ";
    message += err.text();
  }
  return message;
}

void debugLogQueies(const alias* al, std::string_view operation, std::string_view query, SteadyTime start,
                    const platform::Error& err, std::span<const Value> args) {
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string message = queryLogMessage(al->Name, operation, query, took, err, args);
  if (const auto& fn = logFunc()) {
    const double ms =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() / 100000) / 10.0;
    fn(LogEntry{{"cost_time", ms},
                {"flag", std::string(err ? "FAIL" : "  OK")},
                {"sql", std::string(query) + "-`" + JoinArgs(args) + "`"}});
  }
  ORMBinLog().Info(message);
}

platform::Result<ExecResult> dbQueryLog::Exec(std::string_view query, std::span<const Value> args) {
  const SteadyTime start = std::chrono::steady_clock::now();
  auto res = db_->Exec(query, args);
  debugLogQueies(alias_, "db.Exec", query, start, res.err, args);
  return res;
}

platform::Result<std::shared_ptr<Stmt>> dbQueryLog::Prepare(std::string_view query) {
  const SteadyTime start = std::chrono::steady_clock::now();
  auto res = db_->Prepare(query);
  debugLogQueies(alias_, "db.Prepare", query, start, res.err, {});
  return res;
}

platform::Result<Rows> dbQueryLog::Query(std::string_view query, std::span<const Value> args) {
  const SteadyTime start = std::chrono::steady_clock::now();
  auto res = db_->Query(query, args);
  debugLogQueies(alias_, "db.Query", query, start, res.err, args);
  return res;
}

platform::Result<Rows> dbQueryLog::QueryRow(std::string_view query, std::span<const Value> args) {
  const SteadyTime start = std::chrono::steady_clock::now();
  auto res = db_->QueryRow(query, args);
  debugLogQueies(alias_, "db.QueryRow", query, start, {}, args);  // always logged as successful
  return res;
}

}  // namespace tovrel_tools::orm
