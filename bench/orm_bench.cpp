// Mapper overhead against direct prepared statements on the test server (ORVANE_TEST_MYSQL_* set):
// Insert of 10,000 operation records (query log on and off) and Raw(...).QueryRows of them, query log on.
// Prints the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "models/company_operation_record.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "tovrel_tools/orm/orm.h"


namespace {
namespace orm = tovrel_tools::orm;
using models::CompanyOperationRecord;
using platform::mysql::Value;

constexpr int kRows = 10000;
constexpr int kReads = 10;
constexpr const char* kInsert =
    "INSERT INTO `company_operation_record` (`id`, `company_id`, `company_name`, `sys_user_id`, `sys_real_name`, "
    "`remark`, `operation`, `create_time`, `product_id`, `product_name`, `approve_user_id`, `approve_real_name`, "
    "`approve_content`, `approve_remark`, `status`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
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

double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main() {
  if (!testsupport::TestMariaDb().error.empty()) {
    std::fprintf(stderr, "set the ORVANE_TEST_MYSQL_* variables (scripts/local-db.sh start DIR)\n");
    return 1;
  }
  testsupport::TempDir dir("orm-bench");
  testsupport::ScratchDatabase db("bench", "default");
  const std::string log = (dir.path() / "binlog" / "binlog.log").string();
  (void)orm::InitBinLog("{\"filename\":\"" + log + "\",\"maxdays\":365}");
  if (orm::RegisterDataBase("default", "mysql", db.ConnectionString())) return 1;
  orm::RegisterModel<CompanyOperationRecord>();

  // The direct statements run on the alias's own pool, so both sides use the same server connection: two
  // connections of one server can differ in speed by more than the mapper costs.
  auto [pool, perr] = orm::GetDB("default");
  if (perr) return 1;
  auto [ins, ierr] = pool->Prepare(kInsert);
  auto [sel, serr] = pool->Prepare(kSelect);
  if (ierr || serr) return 1;

  // Many short chunks, the three variants in turn and in rotating order, so that drift of the server (its
  // log flushes, the growing table, other load on the machine) hits all alike. Besides the totals, the
  // median of the per-chunk ratios, which one disturbed chunk cannot move.
  constexpr int kChunks = 100;
  constexpr int kPerChunk = kRows / kChunks;
  double direct_insert = 0, orm_insert = 0, orm_insert_nolog = 0;
  std::vector<double> log_ratios, nolog_ratios;
  for (int c = 0; c < kChunks; ++c) {
    const int from = c * kPerChunk, to = from + kPerChunk;
    double times[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const int variant = (c + k) % 3;
      if (variant == 0) {
        times[0] = Seconds([&] {
          for (int i = from; i < to; ++i) {
            const CompanyOperationRecord r = Sample(i, "direct");
            const Value args[] = {r.Id, r.CompanyId, r.CompanyName, r.SysUserId, r.SysRealName,
                                  r.Remark, r.Operation, r.CreateTime, r.ProductId, r.ProductName,
                                  r.ApproveUserId, r.ApproveRealName, r.ApproveContent, r.ApproveRemark, r.Status};
            if (ins->Exec(args).err) std::abort();
          }
        });
      } else {
        orm::BinLog = variant == 1;
        times[variant] = Seconds([&] {
          for (int i = from; i < to; ++i) {
            CompanyOperationRecord r = Sample(i, variant == 1 ? "orm" : "nolog");
            if (orm::NewOrm().Insert(r).err) std::abort();
          }
        });
        orm::BinLog = true;
      }
    }
    direct_insert += times[0];
    orm_insert += times[1];
    orm_insert_nolog += times[2];
    log_ratios.push_back(times[1] / times[0]);
    nolog_ratios.push_back(times[2] / times[0]);
  }

  size_t direct_rows = 0, orm_rows = 0;
  const double direct_read = Seconds([&] {
    for (int k = 0; k < kReads; ++k) {
      const Value arg[] = {std::string("orm")};
      auto [rows, err] = sel->Query(arg);
      if (err) std::abort();
      std::vector<CompanyOperationRecord> list;
      list.reserve(rows.RowCount());
      while (rows.Next()) {
        auto row = rows.Row();
        CompanyOperationRecord& r = list.emplace_back();
        orm::setFieldValue(r.Id, row[0]);
        orm::setFieldValue(r.CompanyId, row[1]);
        orm::setFieldValue(r.CompanyName, row[2]);
        orm::setFieldValue(r.SysUserId, row[3]);
        orm::setFieldValue(r.SysRealName, row[4]);
        orm::setFieldValue(r.Remark, row[5]);
        orm::setFieldValue(r.Operation, row[6]);
        orm::setFieldValue(r.CreateTime, row[7]);
        orm::setFieldValue(r.ProductId, row[8]);
        orm::setFieldValue(r.ProductName, row[9]);
        orm::setFieldValue(r.ApproveUserId, row[10]);
        orm::setFieldValue(r.ApproveRealName, row[11]);
        orm::setFieldValue(r.ApproveContent, row[12]);
        orm::setFieldValue(r.ApproveRemark, row[13]);
        orm::setFieldValue(r.Status, row[14]);
      }
      direct_rows += list.size();
    }
  });
  const double orm_read = Seconds([&] {
    for (int k = 0; k < kReads; ++k) {
      std::vector<CompanyOperationRecord> list;
      auto [n, err] = orm::NewOrm().Raw(kSelect, "orm").QueryRows(list);
      if (err) std::abort();
      orm_rows += static_cast<size_t>(n);
    }
  });

  std::printf("insert %d rows: direct %.3fs, mapper %.3fs, ratio %.3f (median of %d chunks %.3f)\n", kRows,
              direct_insert, orm_insert, orm_insert / direct_insert, kChunks, Median(log_ratios));
  std::printf("insert %d rows, query log off: mapper %.3fs, ratio %.3f (median of %d chunks %.3f)\n", kRows,
              orm_insert_nolog, orm_insert_nolog / direct_insert, kChunks, Median(nolog_ratios));
  std::printf("read %zu/%zu rows (%d x %d): direct %.3fs, mapper %.3fs, ratio %.3f\n", direct_rows, orm_rows, kReads,
              kRows, direct_read, orm_read, orm_read / direct_read);
  return 0;
}
