/*
 * Times statements and writes one log entry for each. dbQueryLog forwards a call to the runner it
 * wraps, gives the runner's result back unchanged, and passes start, outcome and arguments to
 * debugLogQueies, which calls the optional hook first and ORMBinLog second. For queries a
 * ResultTimer sits between the runner and the caller's sink to catch the moment the result
 * arrives. The hook is shared by the whole process and read without a lock, so it has to be set
 * before statements run.
 */
#include "tovrel_tools/orm/query_log.h"

#include <optional>

#include "platform/base/no_destructor.h"

namespace tovrel_tools::orm {
namespace {

std::function<void(const LogEntry&)>& logFunc() {
  // Starts out empty, which debugLogQueies takes as "no hook", and is never destroyed, so
  // statements run during exit can still test it.
  static platform::NoDestructor<std::function<void(const LogEntry&)>> fn;
  return *fn;
}

// Writes only what stands between the arguments; the caller adds the outer grave accents. The
// values 1 and a give 1`, `a here and `1`, `a` in the entry.
void appendJoinedArgs(std::string& out, std::span<const Value> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += "`, `";
    AppendNaturalText(out, args[i]);
  }
}

std::string joinArgs(std::span<const Value> args) {
  std::string out;
  appendJoinedArgs(out, args);
  return out;
}

// `text` right-aligned in `width` (%*s): never cut.
void appendRight(std::string& out, std::string_view text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

// Whole tenths of a millisecond as %7.1f writes tenths / 10.0, without the cost of a printf.
void appendTenths(std::string& out, int64_t tenths) {
  const bool neg = tenths < 0;
  // Negated as an unsigned number, because the smallest int64_t has no positive counterpart and
  // negating it directly would overflow.
  uint64_t mag = neg ? 0 - static_cast<uint64_t>(tenths) : static_cast<uint64_t>(tenths);
  char buf[32];
  // Filled from the end backwards, since the digits come out lowest first. The longest result, 20
  // digits with a point and a sign, fits well within 32 bytes.
  char* p = buf + sizeof buf;
  *--p = static_cast<char>('0' + mag % 10);
  *--p = '.';
  mag /= 10;
  // Runs at least once, so there is always a digit before the point: 5 gives "0.5" and 32 gives
  // "3.2", then padded to 7 columns.
  do {
    *--p = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag > 0);
  if (neg) *--p = '-';
  appendRight(out, std::string_view(p, static_cast<size_t>(buf + sizeof buf - p)), 7);
}

// About the length of an entry's message, to size its buffer once.
size_t queryLogMessageSize(std::string_view query, std::span<const Value> args) {
  // Only an estimate, never a limit: a query of 100 bytes with two arguments gives 244.
  return query.size() + 96 + args.size() * 24;
}

// Notes when a query's result is there, so its entry's duration leaves out the reading of the rows.
class ResultTimer final : public RowSink {
 public:
  explicit ResultTimer(RowSink& inner) : inner_(inner) {}
  void Begin(const std::vector<std::string>& columns, const platform::mysql::TimeZone& zone) override {
    // Taken before the call is passed on, so the time the inner sink spends in Begin and Take is
    // not counted.
    ready_ = std::chrono::steady_clock::now();
    inner_.Begin(columns, zone);
  }
  bool Take(std::span<Value> row) override { return inner_.Take(row); }
  // A statement that failed before its result came counts until now.
  SteadyTime ready() const { return ready_ ? *ready_ : std::chrono::steady_clock::now(); }

 private:
  // Held by reference: the caller's sink must outlive the timer, which it does as both last for
  // one query call.
  RowSink& inner_;
  std::optional<SteadyTime> ready_;
};

}  // namespace

platform::filelog::FileLogger& ORMBinLog() {
  static platform::NoDestructor<platform::filelog::FileLogger> logger;  // never closed: statements log until exit
  return *logger;
}

platform::Error InitBinLog(std::string_view config) { return ORMBinLog().Init(config); }

// Passing an empty function turns the hook off.
void SetLogFunc(std::function<void(const LogEntry&)> fn) { logFunc() = std::move(fn); }

void AppendQueryLogMessage(std::string& out, std::string_view alias_name, std::string_view operation,
                           std::string_view query, std::chrono::nanoseconds took, const platform::Error& err,
                           std::span<const Value> args) {
  out += " -[Queries/";
  out += alias_name;
  out += "] - [";
  // "OK" is padded to the width of "FAIL" so that the columns of successive entries line up.
  out += err ? "FAIL" : "  OK";
  out += " / ";
  appendRight(out, operation, 11);
  out += " / ";
  // 3,270,000 ns gives 32 tenths and is written as 3.2, not rounded up to 3.3.
  appendTenths(out, took.count() / 100000);  // cut down to whole tenths of a millisecond
  out += "ms] - [";
  out += query;
  out += "]";
  if (!args.empty()) {
    out += " - `";
    appendJoinedArgs(out, args);
    out += "`";
  }
  if (err) {
    out += " - ";
    out += err.text();
  }
}

std::string queryLogMessage(std::string_view alias_name, std::string_view operation, std::string_view query,
                            std::chrono::nanoseconds took, const platform::Error& err, std::span<const Value> args) {
  std::string message;
  message.reserve(queryLogMessageSize(query, args));
  AppendQueryLogMessage(message, alias_name, operation, query, took, err, args);
  return message;
}

void debugLogQueies(const alias* al, std::string_view operation, std::string_view query, SteadyTime start,
                    const platform::Error& err, std::span<const Value> args, SteadyTime end) {
  const auto took = end - start;
  if (const auto& fn = logFunc()) {
    // The integer division comes first, so the hook gets the same cut-down tenth as the file
    // entry.
    const double ms =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() / 100000) / 10.0;
    // The "sql" text carries the pair of grave accents even without arguments: SELECT 1 becomes
    // SELECT 1-``, whereas the file entry leaves that part out.
    fn(LogEntry{{"cost_time", ms},
                {"flag", std::string(err ? "FAIL" : "  OK")},
                {"sql", std::string(query) + "-`" + joinArgs(args) + "`"}});
  }
  // This runs for every statement, in the statement's thread: the message goes straight into the line.
  ORMBinLog().InfoWith(queryLogMessageSize(query, args), [&](std::string& line) {
    // Works on references to this call's parameters and locals, so it must not be kept for use
    // after the call.
    AppendQueryLogMessage(line, al->Name, operation, query, took, err, args);
  });
}

platform::Result<ExecResult> dbQueryLog::Exec(std::string_view query, std::span<const Value> args) {
  const SteadyTime start = std::chrono::steady_clock::now();
  auto res = db_->Exec(query, args);
  // The end time is left to its default, which is evaluated at this call, after the runner has
  // returned, so the duration covers the whole execution.
  debugLogQueies(alias_, "db.Exec", query, start, res.err, args);
  return res;
}

platform::Result<std::shared_ptr<Stmt>> dbQueryLog::Prepare(std::string_view query) {
  const SteadyTime start = std::chrono::steady_clock::now();
  auto res = db_->Prepare(query);
  // Covers the preparation alone; the statement is returned as the runner made it, with no log
  // wrapper added here.
  debugLogQueies(alias_, "db.Prepare", query, start, res.err, {});
  return res;
}

platform::Error dbQueryLog::Query(std::string_view query, std::span<const Value> args, RowSink& sink) {
  const SteadyTime start = std::chrono::steady_clock::now();
  ResultTimer timer(sink);
  platform::Error err = db_->Query(query, args, timer);
  // Logged after the runner returns, though the duration stops at Begin: an error that comes while
  // rows are read still shows as FAIL, with the time up to the result.
  debugLogQueies(alias_, "db.Query", query, start, err, args, timer.ready());
  return err;
}

platform::Error dbQueryLog::QueryRow(std::string_view query, std::span<const Value> args, RowSink& sink) {
  const SteadyTime start = std::chrono::steady_clock::now();
  ResultTimer timer(sink);
  platform::Error err = db_->QueryRow(query, args, timer);
  debugLogQueies(alias_, "db.QueryRow", query, start, {}, args, timer.ready());  // always logged as successful
  return err;
}

}  // namespace tovrel_tools::orm
