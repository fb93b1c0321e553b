// The mapper against the floor a caller would write with Connector/C alone, on the test server
// (ORVANE_TEST_MYSQL_* set): Insert of operation records (query log on, as in the service) against a
// prepared INSERT with bound parameters followed by the same query-log line written with one write(2)
// (the fair floor), and beside a floor without a log; and Raw(...).QueryRows into records against a prepared SELECT
// fetched into bound buffers and converted by hand. Both sides hold one connection each to the same
// server with the deployment's settings (loc=Local&parseTime=true). After a warm-up the variants take
// turns in rotating order; each figure is the median over the repeats of the wall time and of the
// client thread's CPU time, and the ratios are mapper / floor. Everything runs twice: with the
// secrets production registers, and with the secret registry full.
#include <fcntl.h>
#include <mysql.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "models/company_operation_record.h"
#include "production_secrets.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "tovrel_tools/orm/orm.h"

namespace {
namespace orm = tovrel_tools::orm;
using models::CompanyOperationRecord;

// One timed sample covers this many single-row inserts, and Report prints the whole batch: 250 ms
// there means 0.5 ms per insert.
constexpr int kInsertsPerRepeat = 500;
constexpr int kReadRows = 5000;
// An odd count makes the median a real sample: of 21 sorted values SpreadOf takes index 10.
constexpr int kRepeats = 21;
// The order of these 14 columns is a contract: RawClient::Insert binds by position and
// RawQueryLog::Write lists the arguments in the same order. A column added or moved here has to
// change in both. The id is left out and comes back only on reading.
constexpr const char* kInsert =
    "INSERT INTO `company_operation_record` (`company_id`, `company_name`, `sys_user_id`, `sys_real_name`, "
    "`remark`, `operation`, `create_time`, `product_id`, `product_name`, `approve_user_id`, `approve_real_name`, "
    "`approve_content`, `approve_remark`, `status`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Both sides run this same text. Because of the star, RawClient::Select relies on the table's own
// column order, id first and then the columns in the order of kInsert.
constexpr const char* kSelect = "SELECT * FROM company_operation_record WHERE operation=?";

// The approval fields keep the model's defaults. Records are built inside the timed lambdas of
// both sides, so this cost weighs equally on mapper and floor.
CompanyOperationRecord Sample(int i, const char* op) {
  CompanyOperationRecord r;
  r.CompanyId = i;
  r.CompanyName = "客户" + std::to_string(i);
  r.SysUserId = 11;
  r.SysRealName = "超级管理员";
  r.Remark = "试用到期自动冻结";
  r.Operation = op;
  r.CreateTime = platform::Now();
  r.ProductId = 1;
  r.ProductName = "ficc";
  r.Status = "冻结";
  return r;
}

struct Cost {
  double wall = 0, cpu = 0;  // seconds
};

// Counts the calling thread alone: time the server spends, or any other thread of this process, is
// not in the figure.
double threadCpu() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Cost Measure(const std::function<void()>& fn) {
  const double cpu = threadCpu();
  const auto start = std::chrono::steady_clock::now();
  fn();
  // Braced initialisers are evaluated left to right, so the wall clock stops before the CPU clock
  // is read, mirroring the start, where the CPU clock was read first.
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), threadCpu() - cpu};
}

[[noreturn]] void Die(const char* what, const char* why) {
  std::fprintf(stderr, "%s: %s\n", what, why);
  std::exit(1);
}

// The floor: the C API alone, as a caller would write it by hand.
class RawClient {
 public:
  explicit RawClient(const testsupport::ScratchDatabase& db) : m_(mysql_init(nullptr)) {
    const auto& s = db.server();
    // Has to come before the connect, since the character set is agreed while the connection is
    // being made.
    mysql_optionsv(m_, MYSQL_SET_CHARSET_NAME, "utf8");
    if (!mysql_real_connect(m_, s.host.c_str(), s.user.c_str(), s.password.c_str(), db.name().c_str(), s.port, nullptr,
                            0))
      Die("connect", mysql_error(m_));
    // Both statements are prepared once here, so the timed calls pay for binding and executing but
    // not for parsing SQL.
    insert_ = prepare(kInsert);
    select_ = prepare(kSelect);
    // The local zone's offset, read once: the records hold local wall times of one offset here.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Seconds east of UTC, 28800 for +08:00. toMysqlTime adds it and fromMysqlTime takes it off
    // again.
    offset_ = std::chrono::seconds(tm.tm_gmtoff);
  }
  // The statements belong to the connection, so they are closed before it.
  ~RawClient() {
    mysql_stmt_close(insert_);
    mysql_stmt_close(select_);
    mysql_close(m_);
  }

  // Binds pointers straight into the record, with no copies of the texts. The record, the lengths
  // and the converted time therefore all have to stay alive until mysql_stmt_execute returns.
  void Insert(const CompanyOperationRecord& r) {
    MYSQL_BIND b[14];
    // Zeroing leaves is_null unset, so no parameter is sent as NULL: an empty text goes out as an
    // empty string.
    std::memset(b, 0, sizeof b);
    const std::string* texts[] = {&r.CompanyName,     &r.SysRealName,    &r.Remark,        &r.Operation, &r.ProductName,
                                  &r.ApproveRealName, &r.ApproveContent, &r.ApproveRemark, &r.Status};
    // Pairs with texts by index: texts[4], the product name, goes to b[8], the ninth placeholder.
    // Together with int_at and the time at 6 it has to cover 0 to 13 exactly once.
    const int text_at[] = {1, 3, 4, 5, 8, 10, 11, 12, 13};
    unsigned long lengths[9];
    for (int i = 0; i < 9; ++i) {
      lengths[i] = texts[i]->size();
      b[text_at[i]].buffer_type = MYSQL_TYPE_STRING;
      b[text_at[i]].buffer = const_cast<char*>(texts[i]->data());
      b[text_at[i]].buffer_length = lengths[i];
      b[text_at[i]].length = &lengths[i];
    }
    const std::int64_t* ints[] = {&r.CompanyId, &r.SysUserId, &r.ProductId, &r.ApproveUserId};
    const int int_at[] = {0, 2, 7, 9};
    for (int i = 0; i < 4; ++i) {
      b[int_at[i]].buffer_type = MYSQL_TYPE_LONGLONG;
      b[int_at[i]].buffer = const_cast<std::int64_t*>(ints[i]);
    }
    MYSQL_TIME t = toMysqlTime(r.CreateTime);
    b[6].buffer_type = MYSQL_TYPE_DATETIME;
    b[6].buffer = &t;
    if (mysql_stmt_bind_param(insert_, b) || mysql_stmt_execute(insert_)) Die("insert", mysql_stmt_error(insert_));
  }

  // One set of buffers is bound before the loop and overwritten by every fetch, so each row is
  // copied into its record before the next one is fetched. The result is not stored on the client
  // first; rows are read as they arrive.
  std::vector<CompanyOperationRecord> Select(const std::string& operation) {
    MYSQL_BIND param{};
    unsigned long param_length = operation.size();
    param.buffer_type = MYSQL_TYPE_STRING;
    param.buffer = const_cast<char*>(operation.data());
    param.buffer_length = param_length;
    param.length = &param_length;
    if (mysql_stmt_bind_param(select_, &param) || mysql_stmt_execute(select_)) Die("select", mysql_stmt_error(select_));
    // The id plus the 14 columns of kInsert, so every index is one higher than in Insert:
    // create_time is 6 there and 7 here.
    constexpr int kColumns = 15;
    MYSQL_BIND b[kColumns];
    std::memset(b, 0, sizeof b);
    std::int64_t ints[kColumns] = {};
    // Every text has to fit into 512 bytes, because a truncated column makes mysql_stmt_fetch
    // return non-zero, which ends the loop below.
    char texts[kColumns][512];
    unsigned long lengths[kColumns] = {};
    my_bool nulls[kColumns] = {};
    // True at 0, 1, 3, 8 and 10, the id columns. Column 7 is false as well, but the loop tests for
    // the datetime first, so it is not bound as text.
    MYSQL_TIME time{};
    const bool is_int[kColumns] = {true, true,  false, true,  false, false, false, false,
                                   true, false, true,  false, false, false, false};
    for (int i = 0; i < kColumns; ++i) {
      b[i].is_null = &nulls[i];
      b[i].length = &lengths[i];
      if (i == 7) {
        b[i].buffer_type = MYSQL_TYPE_DATETIME;
        b[i].buffer = &time;
      } else if (is_int[i]) {
        b[i].buffer_type = MYSQL_TYPE_LONGLONG;
        b[i].buffer = &ints[i];
      } else {
        b[i].buffer_type = MYSQL_TYPE_STRING;
        b[i].buffer = texts[i];
        b[i].buffer_length = sizeof texts[i];
      }
    }
    if (mysql_stmt_bind_result(select_, b)) Die("bind", mysql_stmt_error(select_));
    std::vector<CompanyOperationRecord> out;
    // Builds the string from the reported length, not up to a zero byte, and turns NULL into an
    // empty string.
    auto text = [&](int i) { return nulls[i] ? std::string() : std::string(texts[i], lengths[i]); };
    while (mysql_stmt_fetch(select_) == 0) {
      CompanyOperationRecord& r = out.emplace_back();
      r.Id = ints[0];
      r.CompanyId = ints[1];
      r.CompanyName = text(2);
      r.SysUserId = ints[3];
      r.SysRealName = text(4);
      r.Remark = text(5);
      r.Operation = text(6);
      // A NULL time leaves the record's default, as the buffer would still hold an earlier row's
      // value.
      if (!nulls[7]) r.CreateTime = fromMysqlTime(time);
      r.ProductId = ints[8];
      r.ProductName = text(9);
      r.ApproveUserId = ints[10];
      r.ApproveRealName = text(11);
      r.ApproveContent = text(12);
      r.ApproveRemark = text(13);
      r.Status = text(14);
    }
    // Ends the result, so that the connection can take its next command.
    mysql_stmt_free_result(select_);
    return out;
  }

 private:
  MYSQL_STMT* prepare(const char* sql) {
    MYSQL_STMT* s = mysql_stmt_init(m_);
    if (mysql_stmt_prepare(s, sql, std::strlen(sql))) Die("prepare", mysql_stmt_error(s));
    return s;
  }
  // Shifts to local time first and then splits it as if it were UTC. With an offset of 28800,
  // 2021-03-09 17:30:05 UTC becomes 2021-03-10 01:30:05. Fractions of a second are dropped, and
  // floor keeps times before 1970 on the right day.
  MYSQL_TIME toMysqlTime(orm::Time t) const {
    using namespace std::chrono;
    const auto local = floor<seconds>(t.time_since_epoch()) + offset_;
    const auto days = floor<std::chrono::days>(local);
    const year_month_day ymd{sys_days{days}};
    const hh_mm_ss hms{local - days};
    MYSQL_TIME m{};
    m.year = static_cast<unsigned>(static_cast<int>(ymd.year()));
    m.month = static_cast<unsigned>(ymd.month());
    m.day = static_cast<unsigned>(ymd.day());
    m.hour = static_cast<unsigned>(hms.hours().count());
    m.minute = static_cast<unsigned>(hms.minutes().count());
    m.second = static_cast<unsigned>(hms.seconds().count());
    m.time_type = MYSQL_TIMESTAMP_DATETIME;
    return m;
  }
  // The inverse of toMysqlTime: 01:30:05 on the 10th less 28800 seconds is 17:30:05 UTC on the
  // 9th. The fraction in the MYSQL_TIME is not read.
  orm::Time fromMysqlTime(const MYSQL_TIME& m) const {
    using namespace std::chrono;
    const sys_days day = year{static_cast<int>(m.year)} / month{m.month} / std::chrono::day{m.day};
    const auto local = day + hours{m.hour} + minutes{m.minute} + seconds{m.second};
    return orm::Time(duration_cast<orm::Time::duration>(local.time_since_epoch() - offset_));
  }

  MYSQL* m_;
  MYSQL_STMT* insert_ = nullptr;
  MYSQL_STMT* select_ = nullptr;
  std::chrono::seconds offset_{0};
};

// The query-log line of one insert, written by hand with the C library: the stamp, the head, the SQL and
// the arguments as the log shows them, then one write(2).
class RawQueryLog {
 public:
  // O_CREAT makes the file but not its directory, which has to exist by now. O_APPEND puts each
  // line at the current end.
  explicit RawQueryLog(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0660)) {
    if (fd_ < 0) Die("open", path.c_str());
  }
  ~RawQueryLog() { ::close(fd_); }

  void Write(const CompanyOperationRecord& r, std::chrono::steady_clock::duration took) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm lt;
    localtime_r(&ts.tv_sec, &lt);
    char head[160];
    // The duration is cut to a tenth of a millisecond, not rounded: 1273 us / 100 gives 12,
    // printed as 1.2ms.
    int n = std::snprintf(
        head, sizeof head, "%04d/%02d/%02d %02d:%02d:%02d.%03d [I]  -[Queries/default] - [  OK / %11s / %7.1fms] - [",
        lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
        static_cast<int>(ts.tv_nsec / 1'000'000), "db.Exec",
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(took).count() / 100) / 10.0);
    // Reusing the member keeps its capacity, so after the first lines the text is built without
    // growing the buffer.
    line_.assign(head, static_cast<std::size_t>(n));
    line_ += kInsert;
    line_ += "] - `";
    // Closes one argument's backquote and opens the next one's. The last argument, the status,
    // takes none, as the line's end closes it.
    auto sep = [&] { line_ += "`, `"; };
    line_ += std::to_string(r.CompanyId), sep();
    line_ += r.CompanyName, sep();
    line_ += std::to_string(r.SysUserId), sep();
    line_ += r.SysRealName, sep();
    line_ += r.Remark, sep();
    line_ += r.Operation, sep();
    line_ += timeText(r.CreateTime), sep();
    line_ += std::to_string(r.ProductId), sep();
    line_ += r.ProductName, sep();
    line_ += std::to_string(r.ApproveUserId), sep();
    line_ += r.ApproveRealName, sep();
    line_ += r.ApproveContent, sep();
    line_ += r.ApproveRemark, sep();
    line_ += r.Status;
    line_ += "`\n";
    if (::write(fd_, line_.data(), line_.size()) < 0) Die("write", "query log");
  }

 private:
  // Gives text such as 2021-03-09 17:30:05.25 +0800 CST. Flooring the seconds keeps the remainder
  // from being negative, even before 1970.
  static std::string timeText(orm::Time t) {
    const auto since = t.time_since_epoch();
    const auto secs = std::chrono::floor<std::chrono::seconds>(since);
    long frac = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
    const std::time_t tt = static_cast<std::time_t>(secs.count());
    tm lt;
    localtime_r(&tt, &lt);
    char date[32], zone[32], fraction[16] = "";
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &lt);
    std::strftime(zone, sizeof zone, "%z %Z", &lt);
    // The guard is needed for the loop as well as the look: zero is divisible by 10 for ever. For
    // 250000000 ns the loop strips seven zeros, leaving 25 and two digits.
    if (frac) {
      int digits = 9;
      while (frac % 10 == 0) frac /= 10, --digits;
      // Padding to the digits left restores leading zeros: 5000000 ns becomes 5 with three digits,
      // printed as .005.
      std::snprintf(fraction, sizeof fraction, ".%0*ld", digits, frac);
    }
    return std::string(date) + fraction + " " + zone;
  }

  int fd_;
  std::string line_;
};

struct Side {
  std::vector<double> wall, cpu;
  void add(Cost c) {
    wall.push_back(c.wall);
    cpu.push_back(c.cpu);
  }
};

// Medians and ranges of both sides, and the ratio of the medians against its goal (none: 0).
void Report(const char* what, const Side& mapper, const Side& raw, double wall_goal, double cpu_goal) {
  // SpreadOf takes its vector by value and sorts that copy, so a Side can be reported several
  // times. Samples are in seconds and printed in milliseconds.
  auto row = [&](const char* kind, const std::vector<double>& m, const std::vector<double>& r, double goal) {
    const bench::Spread ms = bench::SpreadOf(m), rs = bench::SpreadOf(r);
    const double ratio = ms.median / rs.median;
    std::printf("  %-40s %-4s mapper %8.2f ms (%.2f-%.2f), floor %8.2f ms (%.2f-%.2f), ratio %.3f", what, kind,
                ms.median * 1e3, ms.min * 1e3, ms.max * 1e3, rs.median * 1e3, rs.min * 1e3, rs.max * 1e3, ratio);
    if (goal > 0) std::printf("  goal <= %.1f: %s", goal, bench::Verdict(ratio, goal));
    std::printf("\n");
  };
  row("wall", mapper.wall, raw.wall, wall_goal);
  row("cpu", mapper.cpu, raw.cpu, cpu_goal);
}

}  // namespace

int main() {
  if (!testsupport::TestMariaDb().error.empty()) {
    std::fprintf(stderr, "set the ORVANE_TEST_MYSQL_* variables (scripts/local-db.sh start DIR)\n");
    return 1;
  }
  testsupport::TempDir dir("orm-bench");
  testsupport::ScratchDatabase db("bench", "default");
  if (!db.ok()) Die("scratch database", db.error().c_str());
  const std::string log = (dir.path() / "binlog" / "binlog.log").string();
  (void)orm::InitBinLog("{\"filename\":\"" + log + "\",\"maxdays\":365}");  // a failure only drops entries
  if (orm::RegisterDataBase("default", "mysql", db.ConnectionString("loc=Local&parseTime=true"))) return 1;
  orm::SetMaxOpenConns("default", 1);  // one connection, as the floor has
  orm::RegisterModel<CompanyOperationRecord>();
  // Declared after db, so it is destroyed first and its connection is closed before the scratch
  // database goes.
  RawClient raw(db);

  // The timed inserts use other operation values, "mapper" and "raw", so the table grows during
  // the run while the read query keeps matching exactly these 5000 rows.
  for (int i = 0; i < kReadRows; ++i) raw.Insert(Sample(i, "read"));

  RawQueryLog raw_log((dir.path() / "binlog" / "raw.log").string());
  auto insertMapper = [&] {
    for (int i = 0; i < kInsertsPerRepeat; ++i) {
      CompanyOperationRecord r = Sample(i, "mapper");
      if (orm::NewOrm().Insert(r).err) std::abort();
    }
  };
  // The log switch is global, so it has to be back on before the next variant, or the logged
  // mapper figures would be taken without a log.
  auto insertNoLog = [&] {
    orm::BinLog = false;
    insertMapper();
    orm::BinLog = true;
  };
  auto insertRaw = [&] {
    for (int i = 0; i < kInsertsPerRepeat; ++i) raw.Insert(Sample(i, "raw"));
  };
  // The duration in the log line covers the insert alone; Measure, around the whole lambda, also
  // counts building the record and writing the line.
  auto insertRawLogged = [&] {
    for (int i = 0; i < kInsertsPerRepeat; ++i) {
      const CompanyOperationRecord r = Sample(i, "raw");
      const auto start = std::chrono::steady_clock::now();
      raw.Insert(r);
      raw_log.Write(r, std::chrono::steady_clock::now() - start);
    }
  };
  std::size_t rows_seen = 0;
  auto readMapper = [&] {
    std::vector<CompanyOperationRecord> list;
    auto [n, err] = orm::NewOrm().Raw(kSelect, "read").QueryRows(list);
    if (err) std::abort();
    rows_seen += list.size();
  };
  auto readRaw = [&] { rows_seen += raw.Select("read").size(); };

  std::printf("%d repeats, median (min-max); Insert: %d rows per repeat; QueryRows: %d rows per repeat\n", kRepeats,
              kInsertsPerRepeat, kReadRows);
  for (const bench::SecretState state : bench::kSecretStates) {
    // Comes before the warm-up because it empties and refills the registry, so the timed rounds
    // meet it already in its final state.
    bench::UseSecretState(state, db.server().password);
    // Fresh samples for each secret state, so the two sets of figures never mix.
    Side mapper_insert, nolog_insert, raw_insert, logged_insert, mapper_read, raw_read;
    // Warm-up: caches of both sides and of the server, statements prepared.
    insertMapper();
    insertRawLogged();
    insertRaw();
    readMapper();
    readRaw();
    for (int r = 0; r < kRepeats; ++r) {
      // Each repeat runs every variant once, starting one further on: 0 1 2 3, then 1 2 3 0. Drift
      // of the server or the growing table is thus spread over all of them instead of falling on
      // the same one.
      for (int k = 0; k < 4; ++k) {
        switch ((r + k) % 4) {  // the order turns with every repeat
          case 0:
            mapper_insert.add(Measure(insertMapper));
            mapper_read.add(Measure(readMapper));
            break;
          case 1:
            raw_insert.add(Measure(insertRaw));
            raw_read.add(Measure(readRaw));
            break;
          case 2:
            logged_insert.add(Measure(insertRawLogged));
            break;
          default:
            nolog_insert.add(Measure(insertNoLog));
        }
      }
    }
    std::printf("%s:\n", bench::SecretStateName(state));
    Report("Insert with the query log vs floor + log", mapper_insert, logged_insert, 1.1, 1.2);
    // The same mapper samples again, now against the floor without a log, so this ratio includes
    // the whole cost of logging. It has no goal.
    Report("Insert with the query log vs floor, no log", mapper_insert, raw_insert, 0, 0);
    Report("Insert, query log off vs floor, no log", nolog_insert, raw_insert, 0, 0);
    Report("QueryRows", mapper_read, raw_read, 1.2, 1.3);
  }
  // With every read complete this is 440000: two warm-up and 42 timed reads of 5000 rows, in each
  // of two states. A smaller number means a read ended early.
  std::printf("(%zu rows read in all)\n", rows_seen);
  // A missed goal shows only in the printed verdict; the exit status stays 0.
  return 0;
}
