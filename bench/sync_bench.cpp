// The indicator data sync against its floor: GetLzProductDetail over 1,000 indicators x 3 pages x 30
// values from the local provider stand-in into the test MariaDB (ORVANE_TEST_MYSQL_* set), against a
// bare libcurl loop fetching the same pages and decoding them with the JSON library, plus direct
// Connector/C prepared statements doing the same lookups, counts and inserts over one connection.
// Two floors: one that writes nothing, and the fair one, which also writes what the sync writes (per
// page the task-log lines of the form and of the body, the request-log line, the body's console line;
// per value its console line and one query-log line a statement), formatted by hand, one write(2) a line.
// The sync runs as in the service: task log, request log and query log on, console to /dev/null, on
// the real clock (every page signs with a token of its second) with the pauses between requests
// returning at once. Both sides take turns chunk by chunk; per chunk the wall time and the client
// thread's CPU time are taken, and the medians (with their ranges) and their ratios are printed, once
// with the secrets production registers and once with the secret registry full.
//   sync_bench [--indicators N] [--pages N] [--values N] [--chunks N]
#include <curl/curl.h>
#include <fcntl.h>
#include <mysql.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "models/db/db.h"
#include "platform/config/ini_file.h"
#include "platform/time/clock.h"
#include "platform/time/time_source.h"
#include "production_secrets.h"
#include "services/longzhong.h"
#include "support/lz_stand_in.h"
#include "support/manual_clock.h"
#include "support/mariadb_scratch.h"
#include "support/process.h"
#include "support/test_ca.h"
#include "tovrel_tools/log/log.h"
#include "tovrel_tools/orm/orm.h"
#include "tovrel_tools/orm/query_log.h"
#include "utils/config/config.h"
#include "utils/file_log.h"

namespace {

using nlohmann::json;

int kIndicators = 1000;
int kPages = 3;
int kValues = 30;
int kChunks = 10;  // indicators are synchronised in chunks, the two sides in turn
constexpr const char* kUser = "lzu1";
constexpr const char* kPassword = "bench-pw";

std::string pageBody(int unitid, int page) {
  json data = json::array();
  for (int v = 0; v < kValues; ++v) {
    char date[32];
    std::snprintf(date, sizeof date, "2021-%02d-%02d", 1 + page, 1 + v);
    data.push_back({{"unit_id", unitid},
                    {"unit_name", "n"},
                    {"temp_id", 1},
                    {"temp_name", "t"},
                    {"temp_unit", "u"},
                    {"pro_id", 2},
                    {"pro_cn_name", "品种"},
                    {"unit_value", 8000.5 + v},
                    {"unit_desc", "元/吨"},
                    {"data_time", date},
                    {"upd_time", std::string(date) + " 10:00:00"},
                    {"add_time", std::string(date) + " 09:00:00"},
                    {"display_time", std::string(date) + " 09:30:00"}});
  }
  return json{{"code", "1"}, {"msg", ""}, {"pagesize", kValues}, {"page", kPages}, {"data", data}}.dump();
}

double threadCpu() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Side {
  std::vector<double> wall, cpu;  // seconds, one per chunk
  void measure(const std::function<void()>& fn) {
    const double c = threadCpu();
    const auto start = std::chrono::steady_clock::now();
    fn();
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(threadCpu() - c);
  }
};

void report(const char* kind, const std::vector<double>& sync, const std::vector<double>& floor, double goal) {
  const bench::Spread s = bench::SpreadOf(sync), f = bench::SpreadOf(floor);
  const double ratio = s.median / f.median;
  std::printf("  %-4s GetLzProductDetail %8.1f ms (%.1f-%.1f), floor %8.1f ms (%.1f-%.1f), ratio %.3f", kind,
              s.median * 1e3, s.min * 1e3, s.max * 1e3, f.median * 1e3, f.min * 1e3, f.max * 1e3, ratio);
  if (goal > 0) std::printf("  goal <= %.1f: %s", goal, bench::Verdict(ratio, goal));  // none: 0
  std::printf("\n");
}

// The statements the sync sends for a new value, byte for byte.
constexpr const char* kLookup = "SELECT * FROM longzhonginfo WHERE unitid=? AND classify_name=?";
constexpr const char* kCount = "SELECT COUNT(1) AS count FROM longzhongdata WHERE longzhonginfo_id=? AND dt=? ";
constexpr const char* kInsert =
    "INSERT INTO `longzhongdata` (`longzhongdata_id`, `longzhonginfo_id`, `trade_code`, `dt`, `close`, "
    "`create_time`, `modify_time`, `unit_desc`, `upd_time`, `add_time`, `display_time`) VALUES (?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?)";

// The lines the sync writes, written by hand: a stamp by snprintf, the text appended, one write(2).
class FloorLogs {
 public:
  explicit FloorLogs(const std::filesystem::path& dir)
      : task_(openAppend(dir / "floor-task.log")),
        request_(openAppend(dir / "floor-request.log")),
        query_(openAppend(dir / "floor-query.log")) {}
  ~FloorLogs() {
    for (int fd : {task_, request_, query_}) ::close(fd);
  }

  void task(std::string_view text) { write(task_, "[I]  ", text); }
  void request(std::string_view form, std::string_view body) {
    line_ = "0 ms POST URL ";
    line_ += form;
    line_ += " RESPONSE ";
    line_ += body;
    write(request_, "", line_);
  }
  // One statement's line: head, SQL and the arguments as the query log shows them.
  void query(const char* operation, std::string_view sql, std::initializer_list<std::string_view> args) {
    line_ = "[I]  -[Queries/edb] - [  OK / ";
    line_ += operation;
    line_ += " /     0.3ms] - [";
    line_ += sql;
    line_ += "] - `";
    bool first = true;
    for (std::string_view a : args) {
      if (!first) line_ += "`, `";
      line_ += a;
      first = false;
    }
    line_ += "`";
    write(query_, "", line_);
  }
  static void console(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }

 private:
  static int openAppend(const std::filesystem::path& p) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) std::exit(1);
    return fd;
  }
  void write(int fd, std::string_view level, std::string_view text) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm lt;
    localtime_r(&ts.tv_sec, &lt);
    char stamp[40];
    const int n =
        std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%03d ", lt.tm_year + 1900, lt.tm_mon + 1,
                      lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(ts.tv_nsec / 1'000'000));
    out_.assign(stamp, static_cast<std::size_t>(n));
    out_ += level;
    out_ += text;
    out_ += '\n';
    if (::write(fd, out_.data(), out_.size()) < 0) std::exit(1);
  }

  int task_, request_, query_;
  std::string line_, out_;
};

// The floor's database side: one connection, three prepared statements, nothing else.
class DirectStatements {
 public:
  explicit DirectStatements(const testsupport::MariaDbServer& s, const std::string& database) {
    m_ = mysql_init(nullptr);
    if (!mysql_real_connect(m_, s.host.c_str(), s.user.c_str(), s.password.c_str(), database.c_str(), s.port, nullptr,
                            0)) {
      std::fprintf(stderr, "connect: %s\n", mysql_error(m_));
      std::exit(1);
    }
    mysql_set_character_set(m_, "utf8");
    lookup_ = prepare(kLookup);
    lookupRow_.bindAll(lookup_);
    count_ = prepare(kCount);
    insert_ = prepare(kInsert);
  }
  ~DirectStatements() {
    for (MYSQL_STMT* s : {lookup_, count_, insert_}) mysql_stmt_close(s);
    mysql_close(m_);
  }

  // Lookup, count and insert of one value, as the sync does for a new value.
  void store(long long unitid, const std::string& product, const std::string& dt, double close,
             const std::string& unitDesc, const std::string& upd, const std::string& add, const std::string& display,
             const std::string& now, FloorLogs* logs) {
    if (logs) FloorLogs::console(std::to_string(unitid) + " " + product);
    MYSQL_BIND in[2]{};
    bindLong(in[0], unitid);
    bindText(in[1], product);
    run(lookup_, in, lookupRow_.binds.data());
    long long infoId = std::atoll(lookupRow_.text(lookupRow_.id).c_str());
    const std::string tradeCode = lookupRow_.text(lookupRow_.code);
    const std::string unitText = std::to_string(unitid);
    if (logs) logs->query("db.QueryRow", kLookup, {unitText, product});

    MYSQL_BIND cin[2]{};
    bindLong(cin[0], infoId);
    bindText(cin[1], dt);
    long long count = 0;
    MYSQL_BIND cout[1]{};
    cout[0].buffer_type = MYSQL_TYPE_LONGLONG;
    cout[0].buffer = &count;
    run(count_, cin, cout);
    const std::string infoText = std::to_string(infoId);
    if (logs) logs->query("db.QueryRow", kCount, {infoText, dt});
    if (count > 0) return;

    long long zero = 0;
    MYSQL_BIND ins[11]{};
    bindLong(ins[0], zero);
    bindLong(ins[1], infoId);
    bindText(ins[2], tradeCode);
    bindText(ins[3], dt);
    ins[4].buffer_type = MYSQL_TYPE_DOUBLE;
    ins[4].buffer = &close;
    bindText(ins[5], now);
    bindText(ins[6], now);
    bindText(ins[7], unitDesc);
    bindText(ins[8], upd);
    bindText(ins[9], add);
    bindText(ins[10], display);
    run(insert_, ins, nullptr);
    if (logs) {
      char closeText[32];
      std::snprintf(closeText, sizeof closeText, "%g", close);
      logs->query("db.Exec", kInsert, {"0", infoText, tradeCode, dt, closeText, now, now, unitDesc, upd, add, display});
    }
  }

 private:
  MYSQL_STMT* prepare(const char* sql) {
    MYSQL_STMT* s = mysql_stmt_init(m_);
    if (mysql_stmt_prepare(s, sql, std::strlen(sql))) {
      std::fprintf(stderr, "prepare: %s\n", mysql_stmt_error(s));
      std::exit(1);
    }
    return s;
  }
  static void bindLong(MYSQL_BIND& b, long long& v) {
    b.buffer_type = MYSQL_TYPE_LONGLONG;
    b.buffer = &v;
  }
  static void bindText(MYSQL_BIND& b, const std::string& v) {
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = const_cast<char*>(v.data());
    b.buffer_length = v.size();
  }
  static void run(MYSQL_STMT* s, MYSQL_BIND* in, MYSQL_BIND* out) {
    if (mysql_stmt_bind_param(s, in) || mysql_stmt_execute(s) || (out && mysql_stmt_bind_result(s, out))) {
      std::fprintf(stderr, "statement: %s\n", mysql_stmt_error(s));
      std::exit(1);
    }
    if (out) {
      while (mysql_stmt_fetch(s) == 0) {
      }
    }
    mysql_stmt_free_result(s);
  }

  // Every column of a result as text, as a caller reading `SELECT *` by hand would bind it.
  struct TextRow {
    std::vector<MYSQL_BIND> binds;
    std::vector<std::array<char, 256>> buffers;
    std::vector<unsigned long> lengths;
    std::size_t id = 0, code = 0;  // the columns the store needs
    void bindAll(MYSQL_STMT* s) {
      MYSQL_RES* meta = mysql_stmt_result_metadata(s);
      const unsigned n = mysql_num_fields(meta);
      MYSQL_FIELD* fields = mysql_fetch_fields(meta);
      binds.assign(n, MYSQL_BIND{});
      buffers.resize(n);
      lengths.assign(n, 0);
      for (unsigned i = 0; i < n; ++i) {
        binds[i].buffer_type = MYSQL_TYPE_STRING;
        binds[i].buffer = buffers[i].data();
        binds[i].buffer_length = buffers[i].size();
        binds[i].length = &lengths[i];
        const std::string name(fields[i].name, fields[i].name_length);
        if (name == "longzhonginfo_id") id = i;
        if (name == "trade_code") code = i;
      }
      mysql_free_result(meta);
    }
    std::string text(std::size_t i) const {
      return std::string(buffers[i].data(), std::min<unsigned long>(lengths[i], buffers[i].size()));
    }
  };

  MYSQL* m_ = nullptr;
  MYSQL_STMT *lookup_ = nullptr, *count_ = nullptr, *insert_ = nullptr;
  TextRow lookupRow_;
};

size_t collect(char* data, size_t size, size_t n, void* body) {
  static_cast<std::string*>(body)->append(data, size * n);
  return size * n;
}

// The floor: the same pages fetched with bare libcurl (one handle, its connection kept), decoded with
// the JSON library and stored with the direct statements.
void floorSync(CURL* h, DirectStatements& db, const std::string& url, int first, int last, FloorLogs* logs) {
  const std::string now = platform::FormatDateTime(platform::Now());
  for (int unitid = first; unitid <= last; ++unitid) {
    long long limit = 10;
    for (long long page = 1; page <= limit; ++page) {
      const std::string ts =
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(platform::Now().time_since_epoch()).count());
      const std::string token = testsupport::LzStandInMd5(kUser + ts + testsupport::LzStandInMd5(kPassword));
      const std::string form = "endDate=2021-03-09&id=" + std::to_string(unitid) + "&page=" + std::to_string(page) +
                               "&pagesize=30&password=" + kPassword + "&startDate=2021-02-09&timestamp=" + ts +
                               "&token=" + token + "&username=" + kUser;
      std::string body;
      curl_easy_setopt(h, CURLOPT_URL, url.c_str());
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.c_str());
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
      if (logs) logs->task(form);
      if (curl_easy_perform(h) != CURLE_OK) std::exit(1);
      if (logs) {
        logs->request(form, body);
        FloorLogs::console(body);
        logs->task(body);
      }
      const json j = json::parse(body);
      for (const auto& v : j["data"]) {
        db.store(v["unit_id"].get<long long>(), v["pro_cn_name"].get<std::string>(), v["data_time"].get<std::string>(),
                 v["unit_value"].get<double>(), v["unit_desc"].get<std::string>(), v["upd_time"].get<std::string>(),
                 v["add_time"].get<std::string>(), v["display_time"].get<std::string>(), now, logs);
      }
      limit = j["page"].get<long long>();
    }
  }
}

// Runs `fn` with standard output sent to /dev/null: the sync prints every body, the floor nothing.
void quietly(const std::function<void()>& fn) {
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  fn();
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const int n = std::max(1, std::atoi(argv[i + 1]));
    if (opt == "--indicators") {
      kIndicators = n;
    } else if (opt == "--pages") {
      kPages = n;
    } else if (opt == "--values") {
      kValues = n;
    } else if (opt == "--chunks") {
      kChunks = n;
    } else {
      std::fprintf(stderr, "usage: sync_bench [--indicators N] [--pages N] [--values N] [--chunks N]\n");
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: sync_bench [--indicators N] [--pages N] [--values N] [--chunks N]\n");
    return 2;
  }
  kChunks = std::min(kChunks, kIndicators);
  const auto& server = testsupport::TestMariaDb();
  if (!server.error.empty()) {
    std::fprintf(stderr, "set the ORVANE_TEST_MYSQL_* variables (scripts/local-db.sh start DIR)\n");
    return 1;
  }
  testsupport::TempDir dir("orvane-sync-bench");
  testsupport::ScratchDatabase db("lzbench", "edb");
  if (!db.ok()) return 1;
  std::filesystem::current_path(dir.path());
  const testsupport::TestCa ca = testsupport::MakeTestCa(dir.path() / "ca");
  testsupport::LzStandIn provider(kUser, kPassword, ca);
  for (int id = 1; id <= kIndicators; ++id) {
    for (int page = 1; page <= kPages; ++page) {
      provider.Answer("detail/" + std::to_string(id) + "/" + std::to_string(page), pageBody(id, page));
    }
  }

  utils::InitFileLog();
  tovrel_tools::log::InitRequestLog();
  (void)tovrel_tools::orm::InitBinLog();  // on, as in the service
  namespace orm = tovrel_tools::orm;
  for (const char* alias : {"default", "edb"}) {
    if (orm::RegisterDataBase(alias, "mysql", db.ConnectionString("loc=Local"))) return 1;
  }
  models::db::RegisterModels();
  auto ini = platform::config::IniFile::Parse("run_mode = bench\n[bench]\nlz_info_url = " + provider.infoUrl() +
                                              "\nlz_username = " + kUser + "\nlz_password = " + kPassword + "\n");
  quietly([&] { (void)utils::config::Init(ini.value, "prod"); });
  // Real time, so that tokens change as in the service; the provider's 5 s and 31 s pauses return at once.
  platform::SetTimeSource(std::make_shared<testsupport::UnpausedClock>());

  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* h = curl_easy_init();
  DirectStatements direct(server, db.name());
  FloorLogs floorLogs(dir.path());
  const std::string detailUrl = provider.infoUrl() + "/cust/interfacenew/getProductUnitDetailNew";

  const int perChunk = kIndicators / kChunks;
  std::printf("indicator data sync, %d indicators x %d pages x %d values in %d chunks; median per chunk (min-max)\n",
              perChunk * kChunks, kPages, kValues, kChunks);
  for (const bench::SecretState state : bench::kSecretStates) {
    bench::UseSecretState(state, server.password, {kPassword});
    Side sync, floor, fair;
    std::string stored;
    for (int c = 0; c < kChunks; ++c) {
      const int first = c * perChunk + 1, last = first + perChunk - 1;
      db.Exec("TRUNCATE TABLE longzhonginfo");
      std::string rows;
      for (int id = first; id <= last; ++id) {
        rows += std::string(rows.empty() ? "" : ",") + "(" + std::to_string(id) + ", 'L" +
                std::to_string(1000000 + id) + "', '品种', " + std::to_string(id) + ")";
      }
      db.Exec("INSERT INTO longzhonginfo (longzhonginfo_id, trade_code, classify_name, unitid) VALUES " + rows);
      auto runSync = [&] {
        db.Exec("TRUNCATE TABLE longzhongdata");
        quietly([&] { sync.measure([] { (void)services::GetLzProductDetail(); }); });
        stored = db.QueryValue("SELECT COUNT(*) FROM longzhongdata");
      };
      auto runFloor = [&] {
        db.Exec("TRUNCATE TABLE longzhongdata");
        floor.measure([&] { floorSync(h, direct, detailUrl, first, last, nullptr); });
      };
      auto runFair = [&] {
        db.Exec("TRUNCATE TABLE longzhongdata");
        quietly([&] { fair.measure([&] { floorSync(h, direct, detailUrl, first, last, &floorLogs); }); });
      };
      // The order turns with every chunk.
      const std::function<void()> sides[] = {runSync, runFloor, runFair};
      for (int k = 0; k < 3; ++k) sides[(c + k) % 3]();
    }
    std::printf("%s (%s values stored by the sync in its last chunk):\n", bench::SecretStateName(state),
                stored.c_str());
    std::printf(" against the floor that writes the same lines:\n");
    report("wall", sync.wall, fair.wall, 1.1);
    report("cpu", sync.cpu, fair.cpu, 1.3);
    std::printf(" against the floor that writes nothing:\n");
    report("wall", sync.wall, floor.wall, 0);
    report("cpu", sync.cpu, floor.cpu, 0);
  }
  curl_easy_cleanup(h);
  std::printf("requests served by the stand-in: %zu\n", provider.Requests().size());
  return 0;
}
