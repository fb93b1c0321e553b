// One of two processes writing the same log file, as the service and a one-off run beside it do.
//   file_writer_child_prog <log file> <tag> <lines> lines <max lines>
//     writes <lines> lines "<tag> <i>" with a line limit that forces rotations;
//   file_writer_child_prog <log file> <tag> <lines> midnight <go file>
//     writes <lines> lines "<tag> before <i>" stamped 2021-03-09 23:59:59, prints "ready", waits for
//     <go file> to exist, then writes <lines> lines "<tag> after <i>" stamped 2021-03-10 00:00:01, so
//     that both processes rotate at the same moment.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/background.h"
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
  o.clock = std::make_shared<testsupport::ManualClock>(start);  // never moved: no timer runs
  if (!midnight) o.max_lines = std::atoi(argv[5]);
  auto opened = RotatingFileWriter::Open(o);
  if (opened.err) return 4;
  RotatingFileWriter& w = *opened.value;

  if (!midnight) {
    writeLines(w, tag + " ", lines, start);
  } else {
    writeLines(w, tag + " before ", lines, start);
    std::printf("ready\n");
    std::fflush(stdout);
    struct stat st;
    while (::stat(argv[5], &st) != 0) std::this_thread::yield();
    writeLines(w, tag + " after ", lines, FromLocal(2021, 3, 10, 0, 0, 1));
  }
  platform::background::WaitIdle();
  return 0;
}
