// The mapper against the floor a caller would write with Connector/C alone, on the test server
// (ORVANE_TEST_MYSQL_* set): Insert of operation records (query log on, as in the service) against a
// prepared INSERT with bound parameters, and Raw(...).QueryRows into records against a prepared SELECT
// fetched into bound buffers and converted by hand. Both sides hold one connection each to the same
// server with the deployment's settings (loc=Local&parseTime=true). After a warm-up the variants take
// turns in rotating order; each figure is the median over the repeats of the wall time and of the
// client thread's CPU time, and the ratios are mapper / floor.
#include <mysql.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "models/company_operation_record.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "tovrel_tools/orm/orm.h"

namespace {
namespace orm = tovrel_tools::orm;
using models::CompanyOperationRecord;

constexpr int kInsertsPerRepeat = 500;
constexpr int kReadRows = 5000;
constexpr int kRepeats = 21;
constexpr const char* kInsert =
    "INSERT INTO `company_operation_record` (`company_id`, `company_name`, `sys_user_id`, `sys_real_name`, "
    "`remark`, `operation`, `create_time`, `product_id`, `product_name`, `approve_user_id`, `approve_real_name`, "
    "`approve_content`, `approve_remark`, `status`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelect = "SELECT * FROM company_operation_record WHERE operation=?";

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

double threadCpu() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Cost Measure(const std::function<void()>& fn) {
  const double cpu = threadCpu();
  const auto start = std::chrono::steady_clock::now();
  fn();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), threadCpu() - cpu};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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
    mysql_optionsv(m_, MYSQL_SET_CHARSET_NAME, "utf8");
    if (!mysql_real_connect(m_, s.host.c_str(), s.user.c_str(), s.password.c_str(), db.name().c_str(), s.port, nullptr,
                            0))
      Die("connect", mysql_error(m_));
    insert_ = prepare(kInsert);
    select_ = prepare(kSelect);
    // The local zone's offset, read once: the records hold local wall times of one offset here.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    offset_ = std::chrono::seconds(tm.tm_gmtoff);
  }
  ~RawClient() {
    mysql_stmt_close(insert_);
    mysql_stmt_close(select_);
    mysql_close(m_);
  }

  void Insert(const CompanyOperationRecord& r) {
    MYSQL_BIND b[14];
    std::memset(b, 0, sizeof b);
    const std::string* texts[] = {&r.CompanyName,     &r.SysRealName,    &r.Remark,        &r.Operation, &r.ProductName,
                                  &r.ApproveRealName, &r.ApproveContent, &r.ApproveRemark, &r.Status};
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

  std::vector<CompanyOperationRecord> Select(const std::string& operation) {
    MYSQL_BIND param{};
    unsigned long param_length = operation.size();
    param.buffer_type = MYSQL_TYPE_STRING;
    param.buffer = const_cast<char*>(operation.data());
    param.buffer_length = param_length;
    param.length = &param_length;
    if (mysql_stmt_bind_param(select_, &param) || mysql_stmt_execute(select_)) Die("select", mysql_stmt_error(select_));
    constexpr int kColumns = 15;
    MYSQL_BIND b[kColumns];
    std::memset(b, 0, sizeof b);
    std::int64_t ints[kColumns] = {};
    char texts[kColumns][512];
    unsigned long lengths[kColumns] = {};
    my_bool nulls[kColumns] = {};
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
      if (!nulls[7]) r.CreateTime = fromMysqlTime(time);
      r.ProductId = ints[8];
      r.ProductName = text(9);
      r.ApproveUserId = ints[10];
      r.ApproveRealName = text(11);
      r.ApproveContent = text(12);
      r.ApproveRemark = text(13);
      r.Status = text(14);
    }
    mysql_stmt_free_result(select_);
    return out;
  }

 private:
  MYSQL_STMT* prepare(const char* sql) {
    MYSQL_STMT* s = mysql_stmt_init(m_);
    if (mysql_stmt_prepare(s, sql, std::strlen(sql))) Die("prepare", mysql_stmt_error(s));
    return s;
  }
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

struct Side {
  std::vector<double> wall, cpu;
  void add(Cost c) {
    wall.push_back(c.wall);
    cpu.push_back(c.cpu);
  }
};

void Report(const char* what, const Side& mapper, const Side& raw, double wall_goal, double cpu_goal) {
  const double mw = Median(mapper.wall), rw = Median(raw.wall), mc = Median(mapper.cpu), rc = Median(raw.cpu);
  std::printf("%-22s wall: mapper %8.2f ms, raw %8.2f ms, ratio %.3f (goal <= %.1f)\n", what, mw * 1e3, rw * 1e3,
              mw / rw, wall_goal);
  std::printf("%-22s cpu:  mapper %8.2f ms, raw %8.2f ms, ratio %.3f (goal <= %.1f)\n", what, mc * 1e3, rc * 1e3,
              mc / rc, cpu_goal);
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
  RawClient raw(db);

  for (int i = 0; i < kReadRows; ++i) raw.Insert(Sample(i, "read"));

  Side mapper_insert, nolog_insert, raw_insert, mapper_read, raw_read;
  auto insertMapper = [&] {
    for (int i = 0; i < kInsertsPerRepeat; ++i) {
      CompanyOperationRecord r = Sample(i, "mapper");
      if (orm::NewOrm().Insert(r).err) std::abort();
    }
  };
  auto insertNoLog = [&] {
    orm::BinLog = false;
    insertMapper();
    orm::BinLog = true;
  };
  auto insertRaw = [&] {
    for (int i = 0; i < kInsertsPerRepeat; ++i) raw.Insert(Sample(i, "raw"));
  };
  std::size_t rows_seen = 0;
  auto readMapper = [&] {
    std::vector<CompanyOperationRecord> list;
    auto [n, err] = orm::NewOrm().Raw(kSelect, "read").QueryRows(list);
    if (err) std::abort();
    rows_seen += list.size();
  };
  auto readRaw = [&] { rows_seen += raw.Select("read").size(); };

  // Warm-up: caches of both sides and of the server, statements prepared.
  insertMapper();
  insertRaw();
  readMapper();
  readRaw();
  for (int r = 0; r < kRepeats; ++r) {
    for (int k = 0; k < 3; ++k) {
      switch ((r + k) % 3) {  // the order turns with every repeat
        case 0:
          mapper_insert.add(Measure(insertMapper));
          mapper_read.add(Measure(readMapper));
          break;
        case 1:
          raw_insert.add(Measure(insertRaw));
          raw_read.add(Measure(readRaw));
          break;
        default:
          nolog_insert.add(Measure(insertNoLog));
      }
    }
  }
  std::printf("%d repeats, median; Insert: %d rows per repeat; QueryRows: %d rows per repeat (%zu read)\n", kRepeats,
              kInsertsPerRepeat, kReadRows, rows_seen);
  Report("Insert", mapper_insert, raw_insert, 1.1, 1.3);
  Report("Insert, query log off", nolog_insert, raw_insert, 1.1, 1.3);
  Report("QueryRows", mapper_read, raw_read, 1.2, 1.5);
  return 0;
}
