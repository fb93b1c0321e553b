// Task-log lines per second at 1 and 8 threads, each beside two floors measured in the same run:
//   plain  - one write(2) of a ready-made line of the same bytes (under a mutex at 8 threads, as the
//            log takes its lock);
//   floor  - the same work as the log does with nothing of ours: the time stamp, the formatting and
//            one write(2) per line (under a mutex at 8 threads).
// Then one thread's query-log line for the mapper's INSERT of an operation record (14 arguments), in
// thread CPU time per line beside the same line built with the C library and written with one write(2);
// and the start-up cost of counting the lines of a full-size (256 MiB) current log file.
// The variants take turns over rounds in rotating order; each figure is the median of the rounds with
// their range, once with the secrets production registers and once with the secret registry full.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/filelog/file_logger.h"
#include "platform/filelog/rotating_file_writer.h"
#include "production_secrets.h"
#include "tovrel_tools/orm/query_log.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLinesPerThread = 50'000;
constexpr int kRounds = 9;
constexpr const char* kTask = "GetLzProductList";
const std::string kPlainLine = "2021/03/09 08:30:00.123 [I]  start GetLzProductList, page 1234\n";

int openAppend(const fs::path& p) { return ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0660); }

// Lines per second of `threads` threads each running `line` kLinesPerThread times.
double linesPerSecond(int threads, const std::function<void()>& line) {
  const auto start = Clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (int i = 0; i < kLinesPerThread; ++i) line();
    });
  }
  for (auto& th : pool) th.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return threads * kLinesPerThread / seconds;
}

// What the log does, written against the C library alone.
void floorLine(int fd, std::mutex* mu) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt;
  localtime_r(&ts.tv_sec, &lt);
  char line[256];
  const int n = std::snprintf(line, sizeof line, "%04d/%02d/%02d %02d:%02d:%02d.%03d [I]  start %s, page %d\n",
                              lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                              static_cast<int>(ts.tv_nsec / 1'000'000), kTask, 1234);
  std::unique_lock<std::mutex> lock;
  if (mu) lock = std::unique_lock(*mu);
  if (::write(fd, line, n) < 0) std::abort();
}

void plainLine(int fd, std::mutex* mu) {
  std::unique_lock<std::mutex> lock;
  if (mu) lock = std::unique_lock(*mu);
  if (::write(fd, kPlainLine.data(), kPlainLine.size()) < 0) std::abort();
}

// Nanoseconds a line: the median of the rounds, with their range.
void printSpread(const char* what, const std::vector<double>& ns) {
  const bench::Spread s = bench::SpreadOf(ns);
  std::printf("  %-34s %7.1f ns/line (%.1f-%.1f)\n", what, s.median, s.min, s.max);
}

void lineThroughput(const fs::path& dir) {
  platform::filelog::FileLogger log;
  const std::string config = "{\"filename\":\"" + (dir / "orvane_task.log").string() + "\"}";
  if (log.Init(config)) std::abort();
  const int plain_fd = openAppend(dir / "plain.log"), floor_fd = openAppend(dir / "floor.log");
  for (int threads : {1, 8}) {
    std::mutex plain_mu, floor_mu;
    std::mutex* pm = threads > 1 ? &plain_mu : nullptr;
    std::mutex* fm = threads > 1 ? &floor_mu : nullptr;
    const std::function<void()> sides[] = {[&] { log.Info("start %s, page %d", kTask, 1234); },
                                           [&] { plainLine(plain_fd, pm); }, [&] { floorLine(floor_fd, fm); }};
    std::vector<double> ns[3];
    for (const auto& side : sides) (void)linesPerSecond(threads, side);  // warm-up
    for (int r = 0; r < kRounds; ++r) {
      for (int k = 0; k < 3; ++k) {
        const int v = (r + k) % 3;  // the order turns with every round
        ns[v].push_back(1e9 / linesPerSecond(threads, sides[v]));
      }
    }
    std::printf("%d thread(s), %d lines a thread a round, %d rounds, median (min-max):\n", threads, kLinesPerThread,
                kRounds);
    printSpread("task log", ns[0]);
    printSpread("plain write(2) of the ready line", ns[1]);
    printSpread("floor (stamp, format, write(2))", ns[2]);
    const double ratio = bench::SpreadOf(ns[0]).median / bench::SpreadOf(ns[2]).median;
    std::printf("  task log / floor %.3f  goal <= 1.1: %s;  task log / plain write %.3f\n", ratio,
                bench::Verdict(ratio, 1.1), bench::SpreadOf(ns[0]).median / bench::SpreadOf(ns[1]).median);
  }
  ::close(plain_fd);
  ::close(floor_fd);
}

constexpr int kQueryLines = 100'000;
constexpr const char* kInsert =
    "INSERT INTO `company_operation_record` (`company_id`, `company_name`, `sys_user_id`, `sys_real_name`, "
    "`remark`, `operation`, `create_time`, `product_id`, `product_name`, `approve_user_id`, `approve_real_name`, "
    "`approve_content`, `approve_remark`, `status`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

double threadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Microseconds of thread CPU time per call of `line`, one round.
double cpuMicrosPerLine(const std::function<void()>& line) {
  const double start = threadCpuSeconds();
  for (int i = 0; i < kQueryLines; ++i) line();
  return (threadCpuSeconds() - start) * 1e6 / kQueryLines;
}

// The query-log line written by hand: stamp and head by snprintf, the SQL and the arguments appended.
void floorQueryLine(int fd, const std::vector<std::int64_t>& ints, const std::vector<std::string>& texts) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt;
  localtime_r(&ts.tv_sec, &lt);
  char head[160];
  const int n = std::snprintf(head, sizeof head,
                              "%04d/%02d/%02d %02d:%02d:%02d.%03d [I]  -[Queries/%s] - [  OK / %11s / %7.1fms] - [",
                              lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                              static_cast<int>(ts.tv_nsec / 1'000'000), "default", "db.Exec", 0.3);
  std::string line(head, static_cast<std::size_t>(n));
  line += kInsert;
  line += "] - `";
  for (std::size_t i = 0; i < ints.size(); ++i) {
    if (i) line += "`, `";
    line += std::to_string(ints[i]);
    line += "`, `";
    line += texts[i];
  }
  line += "`\n";
  if (::write(fd, line.data(), line.size()) < 0) std::abort();
}

void queryLogLine(const fs::path& dir) {
  namespace orm = tovrel_tools::orm;
  static const bool opened =
      !orm::InitBinLog("{\"filename\":\"" + (dir / "binlog" / "binlog.log").string() + "\",\"maxdays\":365}");
  if (!opened) std::abort();
  orm::alias al;
  al.Name = "default";
  std::vector<std::int64_t> ints = {12, 11, 1, 0, 0, 0, 0};
  std::vector<std::string> texts = {"客户12", "超级管理员", "试用到期自动冻结", "mapper", "ficc", "", "冻结"};
  std::vector<orm::Value> args;
  for (std::size_t i = 0; i < ints.size(); ++i) {
    args.emplace_back(ints[i]);
    args.emplace_back(texts[i]);
  }
  const int floor_fd = openAppend(dir / "query-floor.log");
  auto ours = [&] {
    const auto end = std::chrono::steady_clock::now();
    orm::debugLogQueies(&al, "db.Exec", kInsert, end - std::chrono::microseconds(300), {}, args, end);
  };
  auto floor = [&] { floorQueryLine(floor_fd, ints, texts); };
  (void)cpuMicrosPerLine(ours);  // warm-up
  (void)cpuMicrosPerLine(floor);
  std::vector<double> ours_us, floor_us;
  for (int r = 0; r < kRounds; ++r) {
    if (r % 2 == 0) ours_us.push_back(cpuMicrosPerLine(ours));
    floor_us.push_back(cpuMicrosPerLine(floor));
    if (r % 2 == 1) ours_us.push_back(cpuMicrosPerLine(ours));
  }
  const bench::Spread o = bench::SpreadOf(ours_us), f = bench::SpreadOf(floor_us);
  std::printf(
      "query-log line (INSERT, 14 arguments), %d rounds: %.2f us CPU (%.2f-%.2f), floor %.2f us (%.2f-%.2f), "
      "ratio %.3f\n",
      kRounds, o.median, o.min, o.max, f.median, f.min, f.max, o.median / f.median);
  ::close(floor_fd);
}

// Opening a writer on a 256 MiB current file counts its lines; beside it, opening an empty one.
void startUpCount(const fs::path& dir) {
  const fs::path full = dir / "count" / "full.log";
  fs::create_directories(full.parent_path());
  {
    const int fd = openAppend(full);
    std::string block;
    while (block.size() < (1 << 20)) block += kPlainLine;
    for (std::size_t written = 0; written < 268'435'456; written += block.size()) {
      if (::write(fd, block.data(), block.size()) < 0) std::abort();
    }
    ::close(fd);
  }
  auto openMs = [](const fs::path& p) {
    platform::filelog::RotatingFileOptions o;
    o.filename = p;
    const auto start = Clock::now();
    auto w = platform::filelog::RotatingFileWriter::Open(o);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (w.err) std::abort();
    return ms;
  };
  (void)openMs(full);  // warm cache, as a restart finds it
  std::vector<double> full_ms, empty_ms;
  for (int i = 0; i < 5; ++i) {
    full_ms.push_back(openMs(full));
    empty_ms.push_back(openMs(dir / "count" / ("empty" + std::to_string(i) + ".log")));
  }
  std::sort(full_ms.begin(), full_ms.end());
  std::sort(empty_ms.begin(), empty_ms.end());
  std::printf("start-up: opening a %lld-byte log %.1f ms (median of 5), an empty one %.2f ms: %.1f ms added\n",
              static_cast<long long>(fs::file_size(full)), full_ms[2], empty_ms[2], full_ms[2] - empty_ms[2]);
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "orvane-logbench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path dir = pattern;
  for (const bench::SecretState state : bench::kSecretStates) {
    bench::UseSecretState(state);
    std::printf("== %s\n", bench::SecretStateName(state));
    lineThroughput(dir);
    queryLogLine(dir);
  }
  startUpCount(dir);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
