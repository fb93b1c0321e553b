// Opens a writer over each log file named, as a restarted service does over the logs it wrote before,
// and prints how much more memory the allocator holds from the system afterwards:
//   reopen_heap_prog <log file>...   prints "held <bytes>"
// A process of its own: what the allocator holds depends on everything the process did before.
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/filelog/rotating_file_writer.h"
#include "support/manual_clock.h"

namespace {

long long heldBytes() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<long long>(m.arena + m.hblkhd);
}

}  // namespace

int main(int argc, char** argv) {
  auto clock = std::make_shared<testsupport::ManualClock>(platform::FromLocal(2021, 3, 9, 10, 0, 0));
  std::vector<std::unique_ptr<platform::filelog::RotatingFileWriter>> writers;
  writers.reserve(static_cast<std::size_t>(argc));
  const long long before = heldBytes();
  for (int i = 1; i < argc; ++i) {
    platform::filelog::RotatingFileOptions o;
    o.filename = argv[i];
    o.clock = clock;
    auto opened = platform::filelog::RotatingFileWriter::Open(o);
    if (opened.err) return 4;
    writers.push_back(std::move(opened.value));
  }
  std::printf("held %lld\n", heldBytes() - before);
  return 0;
}
