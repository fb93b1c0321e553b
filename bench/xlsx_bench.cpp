// Workbook writing: 100,000 rows of 6 text cells through platform::xlsx beside the same rows written
// with bare libxlsxwriter (constant-memory mode, the floor), and the peak resident memory of a
// workbook of 10,000 and of 1,000,000 rows, each written by a child process of its own so that its
// peak is its own. The two sides take turns over rounds, each going first in turn, and each writes a
// fresh file every round; the medians and ranges are printed, once with the secrets production
// registers and once with the secret registry full. Usage: xlsx_bench [--rounds N]
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/xlsx/workbook.h"
#include "production_secrets.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kColumns = 6;

// Cell texts like those of the reading statistics, made before the clock starts.
const std::vector<std::vector<std::string>>& texts() {
  static const auto pool = [] {
    std::vector<std::vector<std::string>> rows(997);
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string n = std::to_string(i);
      rows[i] = {"用户" + n,
                 "客户公司" + n,
                 "2021-03-0" + std::to_string(1 + i % 7) + " 09:" + std::to_string(10 + i % 50) + ":00",
                 "原油日评第" + n + "期(0308)",
                 "能化" + n,
                 "日度点评"};
    }
    return rows;
  }();
  return pool;
}

bool writeOurs(const fs::path& dir, long rows) {
  auto wb = platform::xlsx::Workbook::Create(dir);
  if (wb.err) return false;
  auto sheet = wb.value.AddSheet("日度点评阅读统计");
  if (sheet.err) return false;
  const auto& pool = texts();
  for (long r = 0; r < rows; ++r) {
    const auto& t = pool[static_cast<size_t>(r) % pool.size()];
    if (sheet.value.AppendRow({t[0], t[1], t[2], t[3], t[4], t[5]})) return false;
  }
  // A saved workbook never replaces a file: each round takes the name afresh, as a run does.
  std::error_code ec;
  fs::remove(dir / "ours.xlsx", ec);
  return !wb.value.Save("ours.xlsx").err;
}

bool writeBare(const fs::path& dir, long rows) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  // A fresh file each round, as ours makes.
  std::error_code ec;
  fs::remove(dir / "bare.xlsx", ec);
  lxw_workbook* wb = workbook_new_opt((dir / "bare.xlsx").c_str(), &options);
  if (!wb) return false;
  lxw_worksheet* ws = workbook_add_worksheet(wb, "日度点评阅读统计");
  const auto& pool = texts();
  for (long r = 0; r < rows; ++r) {
    const auto& t = pool[static_cast<size_t>(r) % pool.size()];
    for (int c = 0; c < kColumns; ++c) {
      if (worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), t[c].c_str(), nullptr)) {
        workbook_close(wb);
        return false;
      }
    }
  }
  return workbook_close(wb) == LXW_NO_ERROR;
}

double secondsOf(bool (*write)(const fs::path&, long), const fs::path& dir, long rows) {
  const auto start = std::chrono::steady_clock::now();
  if (!write(dir, rows)) {
    std::fprintf(stderr, "writing failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak resident memory of this process so far, in KiB, from /proc/self/status.
long ownPeakKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib;
}

// Runs this program again as `--child KIND ROWS DIR` and gives the child's peak resident memory in
// KiB, as the child read it itself once its workbook was saved. The rusage of the child cannot
// tell it: the peak the kernel keeps there carries over an exec, and posix_spawn's child shares
// this process's memory until it execs, so every child reported at least this process's own peak
// (the same 9.80 MiB at every size).
long childPeakKiB(const char* kind, long rows, const fs::path& dir) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string n = std::to_string(rows), d = dir.string();
  std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>("--child"), const_cast<char*>(kind),
                             const_cast<char*>(n.c_str()),    const_cast<char*>(d.c_str()), nullptr};
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  std::string said;
  char buf[64];
  for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::atol(said.c_str());
}

int child(const std::string& kind, long rows, const fs::path& dir) {
  texts();
  const bool ok = kind == "ours" ? writeOurs(dir, rows) : writeBare(dir, rows);
  if (!ok) return 1;
  std::printf("%ld\n", ownPeakKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], std::atol(argv[3]), argv[4]);
  int rounds = 7;
  if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[2]));

  std::string pattern = (fs::temp_directory_path() / "orvane-xlsxbench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path dir = pattern;
  texts();

  constexpr long kRows = 100000;
  std::printf("%ld rows x %d text cells, %d rounds, median (min-max)\n", kRows, kColumns, rounds);
  for (const bench::SecretState state : bench::kSecretStates) {
    bench::UseSecretState(state);
    // Alternate the two, each going first in turn, so that a busy neighbour slows both alike.
    std::vector<double> ours, bare;
    for (int i = 0; i < rounds; ++i) {
      if (i % 2 == 0) bare.push_back(secondsOf(writeBare, dir, kRows));
      ours.push_back(secondsOf(writeOurs, dir, kRows));
      if (i % 2 == 1) bare.push_back(secondsOf(writeBare, dir, kRows));
    }
    const bench::Spread o = bench::SpreadOf(ours), b = bench::SpreadOf(bare);
    const double ratio = o.median / b.median;
    std::printf("%s:\n", bench::SecretStateName(state));
    std::printf("  bare libxlsxwriter (floor): %8.1f ms (%.1f-%.1f)\n", b.median * 1e3, b.min * 1e3, b.max * 1e3);
    std::printf("  platform::xlsx:             %8.1f ms (%.1f-%.1f)\n", o.median * 1e3, o.min * 1e3, o.max * 1e3);
    std::printf("  ratio:                      %8.3fx   goal <= 1.10x: %s\n", ratio, bench::Verdict(ratio, 1.1));
  }

  std::printf("peak resident memory, one child process per size\n");
  for (const char* kind : {"bare", "ours"}) {
    const long small = childPeakKiB(kind, 10000, dir), large = childPeakKiB(kind, 1000000, dir);
    std::printf("  %-4s     10,000 rows: %7.2f MiB   1,000,000 rows: %7.2f MiB   growth: %+6.2f MiB%s\n", kind,
                small / 1024.0, large / 1024.0, (large - small) / 1024.0,
                std::strcmp(kind, "ours") == 0 ? "   (goal <= 2 MiB)" : "");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
