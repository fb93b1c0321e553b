// Workbook writing: 100,000 rows of 6 text cells through platform::xlsx beside the same rows written
// with bare libxlsxwriter (constant-memory mode, the floor), and the peak resident memory of a
// workbook of 10,000 and of 1,000,000 rows, each written by a child process of its own so that its
// peak is its own. After a round that is not counted, the two sides and the two secret states (the
// secrets production registers; the registry full) take turns over rounds, each going first in
// turn; each side writes a fresh file every round. The medians and ranges of wall and thread CPU
// time are printed per state, with those of each round's ratio of the two sides.
// Usage: xlsx_bench [--rounds N] [--rows N]
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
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

// The same texts as rows of cells, made before the clock starts too: the service moves the texts
// it reads into its cells, which costs the writer nothing, so copying them here would time the
// bench's own copies beside the floor's pointers.
const std::vector<std::vector<platform::xlsx::Cell>>& cellRows() {
  static const auto pool = [] {
    std::vector<std::vector<platform::xlsx::Cell>> rows;
    for (const auto& t : texts()) rows.emplace_back(t.begin(), t.end());
    return rows;
  }();
  return pool;
}

bool writeOurs(const fs::path& dir, long rows) {
  auto wb = platform::xlsx::Workbook::Create(dir);
  if (wb.err) return false;
  auto sheet = wb.value.AddSheet("日度点评阅读统计");
  if (sheet.err) return false;
  const auto& pool = cellRows();
  for (long r = 0; r < rows; ++r) {
    if (sheet.value.AppendRow(pool[static_cast<size_t>(r) % pool.size()])) return false;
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

struct Taken {
  double wall = 0, cpu = 0;  // seconds
};

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Taken timeOf(bool (*write)(const fs::path&, long), const fs::path& dir, long rows) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = threadCpuSeconds();
  if (!write(dir, rows)) {
    std::fprintf(stderr, "writing failed\n");
    std::exit(1);
  }
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), threadCpuSeconds() - cpu};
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
  cellRows();
  const bool ok = kind == "ours" ? writeOurs(dir, rows) : writeBare(dir, rows);
  if (!ok) return 1;
  std::printf("%ld\n", ownPeakKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], std::atol(argv[3]), argv[4]);
  int rounds = 8;
  long rows = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::max(1L, std::atol(argv[i + 1]));
  }

  std::string pattern = (fs::temp_directory_path() / "orvane-xlsxbench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path dir = pattern;
  cellRows();

  const long kRows = rows;
  std::printf("%ld rows x %d text cells, %d rounds after one discarded, median (min-max)\n", kRows, kColumns, rounds);
  // A round writing both sides in both states comes first and is not counted: the first files of a
  // fresh folder, a heap that has still to grow and a core still clocking up would otherwise all
  // fall on whichever state and side ran first.
  for (const bench::SecretState state : bench::kSecretStates) {
    bench::UseSecretState(state);
    timeOf(writeBare, dir, kRows);
    timeOf(writeOurs, dir, kRows);
  }
  // Then the states take turns within each round, and within a state the sides do, so that every
  // order (state first or second, side first or second) comes equally often and a busy neighbour
  // slows all four alike. Each round's two sides are next to each other: their ratio is the pair's.
  constexpr size_t kStates = std::size(bench::kSecretStates);
  std::vector<double> oursWall[kStates], bareWall[kStates], oursCpu[kStates], bareCpu[kStates], wallRatio[kStates],
      cpuRatio[kStates];
  for (int i = 0; i < rounds; ++i) {
    for (size_t k = 0; k < kStates; ++k) {
      const size_t s = (k + static_cast<size_t>(i / 2)) % kStates;
      bench::UseSecretState(bench::kSecretStates[s]);
      Taken o, b;
      if (i % 2 == 0) b = timeOf(writeBare, dir, kRows);
      o = timeOf(writeOurs, dir, kRows);
      if (i % 2 == 1) b = timeOf(writeBare, dir, kRows);
      oursWall[s].push_back(o.wall), bareWall[s].push_back(b.wall);
      oursCpu[s].push_back(o.cpu), bareCpu[s].push_back(b.cpu);
      wallRatio[s].push_back(o.wall / b.wall), cpuRatio[s].push_back(o.cpu / b.cpu);
    }
  }
  const auto ms = [](const bench::Spread& x, const char* what) {
    std::printf("%8.1f ms (%.1f-%.1f) %s", x.median * 1e3, x.min * 1e3, x.max * 1e3, what);
  };
  for (size_t s = 0; s < kStates; ++s) {
    std::printf("%s:\n", bench::SecretStateName(bench::kSecretStates[s]));
    std::printf("  bare libxlsxwriter (floor): ");
    ms(bench::SpreadOf(bareWall[s]), "wall  ");
    ms(bench::SpreadOf(bareCpu[s]), "CPU\n");
    std::printf("  platform::xlsx:             ");
    ms(bench::SpreadOf(oursWall[s]), "wall  ");
    ms(bench::SpreadOf(oursCpu[s]), "CPU\n");
    const bench::Spread w = bench::SpreadOf(wallRatio[s]), c = bench::SpreadOf(cpuRatio[s]);
    std::printf("  ratio of each round's pair: %8.3fx (%.3f-%.3f) wall   goal <= 1.10x: %s\n", w.median, w.min, w.max,
                bench::Verdict(w.median, 1.1));
    std::printf("                              %8.3fx (%.3f-%.3f) CPU\n", c.median, c.min, c.max);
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
