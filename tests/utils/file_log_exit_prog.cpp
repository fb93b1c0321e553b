// Opens the task log, writes from a few threads and exits with threads still parked in the logger's
// timer: the exit must neither hang nor crash.
#include <thread>
#include <vector>

#include "utils/file_log.h"

int main() {
  utils::InitFileLog();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([i] { utils::FileLog.Info("from thread %d", i); });
  for (auto& t : threads) t.join();
  return 0;
}
