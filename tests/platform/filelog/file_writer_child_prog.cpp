// One of two processes writing the same log file, as the service and a one-off run beside it do.
//   file_writer_child_prog <log file> <tag> <lines> lines <max lines>
//     writes <lines> lines "<tag> <i>" with a line limit that forces rotations;
//   file_writer_child_prog <log file> <tag> <lines> midnight <days>
//     writes <lines> lines "<tag> 0 <i>" stamped 2021-03-09 23:59:59 and prints "ready 0"; then for each
//     day d = 1..<days> waits for the file "go-<d>" in its working folder, steps the clock to 00:00:01
//     of the d-th day after the 9th, writes "<tag> <d> <i>" lines stamped so and prints "ready <d>".
//     Both processes thus rotate at the same moment, every midnight.
// The injected clock stands still except for the steps to the next day.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/background/background.h"
#include "platform/filelog/rotating_file_writer.h"
#include "support/manual_clock.h"

namespace {

using platform::FromLocal;
using platform::filelog::RotatingFileWriter;

void writeLines(RotatingFileWriter& w, const std::string& prefix, int n, platform::TimePoint when) {
  for (int i = 0; i < n; ++i) {
    if (w.WriteLine(prefix + std::to_string(i) + "\n", when)) std::exit(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  const std::string tag = argv[2], mode = argv[4];
  const int lines = std::atoi(argv[3]);
  const bool midnight = mode == "midnight";
  const platform::TimePoint start = midnight ? FromLocal(2021, 3, 9, 23, 59, 59) : FromLocal(2021, 3, 9, 10, 0, 0);

  platform::filelog::RotatingFileOptions o;
  o.filename = argv[1];
  auto clock = std::make_shared<testsupport::ManualClock>(start);
  o.clock = clock;
  if (!midnight) o.max_lines = std::atoi(argv[5]);
  auto opened = RotatingFileWriter::Open(o);
  if (opened.err) return 4;
  RotatingFileWriter& w = *opened.value;

  if (!midnight) {
    writeLines(w, tag + " ", lines, start);
  } else {
    writeLines(w, tag + " 0 ", lines, start);
    std::printf("ready 0\n");
    std::fflush(stdout);
    for (int d = 1; d <= std::atoi(argv[5]); ++d) {
      const std::string go = "go-" + std::to_string(d);
      struct stat st;
      while (::stat(go.c_str(), &st) != 0) std::this_thread::yield();
      const platform::TimePoint next_day = FromLocal(2021, 3, 9 + d, 0, 0, 1);
      clock->Set(next_day);  // the midnight timer and the first line race to rotate, as in life
      writeLines(w, tag + " " + std::to_string(d) + " ", lines, next_day);
      std::printf("ready %d\n", d);
      std::fflush(stdout);
    }
  }
  platform::background::WaitIdle();
  return 0;
}
