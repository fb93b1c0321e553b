// Task-log lines per second, 1 and 8 threads, beside plain write(2) calls of equal lines to a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/filelog/file_logger.h"

namespace {

const std::filesystem::path& benchDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-logbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

platform::filelog::FileLogger& benchLog() {
  static platform::filelog::FileLogger* log = [] {
    static platform::filelog::FileLogger l;
    const std::string config = "{\"filename\":\"" + (benchDir() / "orvane_task.log").string() + "\"}";
    if (l.Init(config)) std::abort();
    return &l;
  }();
  return *log;
}

int plainFd() {
  static const int fd = ::open((benchDir() / "plain.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0660);
  return fd;
}

constexpr const char* kTask = "GetLzProductList";
// The same bytes as one task-log line of the Info call below.
const std::string kPlainLine = "2021/03/09 08:30:00.123 [I]  start GetLzProductList, page 1234\n";

void BM_TaskLogInfo(benchmark::State& state) {
  auto& log = benchLog();
  for (auto _ : state) log.Info("start %s, page %d", kTask, 1234);
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainWrite(benchmark::State& state) {
  const int fd = plainFd();
  for (auto _ : state) {
    if (::write(fd, kPlainLine.data(), kPlainLine.size()) < 0) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TaskLogInfo)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(benchDir(), ec);
  return 0;
}
