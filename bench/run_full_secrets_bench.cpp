// `orvane-task run KEY` with the secret registry full, for bench/freeze.sh: a run on the night after a
// long day of token refreshes, when the registry holds all it can keep. The run itself is the
// command's own (same initialisation, same task, same logs, same exit status); only the registry is
// filled first, which no setting of the service can do.
//   run_full_secrets_bench KEY DATABASE_PASSWORD [FILL_FILE]
// Filling 128 values at once costs what a day spreads over its refreshes (each value rebuilds the
// matcher); FILL_FILE receives "wall cpu" in seconds of that filling, which bench/freeze.sh takes off
// the run's figures.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "main/run_command.h"
#include "platform/base/fatal.h"
#include "production_secrets.h"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s KEY DATABASE_PASSWORD [FILL_FILE]\n", argv[0]);
    return 2;
  }
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = cpuSeconds();
  bench::UseSecretState(bench::SecretState::kFull, argv[2]);
  if (argc == 4) {
    if (FILE* f = std::fopen(argv[3], "w")) {
      std::fprintf(f, "%.6f %.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
                   cpuSeconds() - cpu);
      std::fclose(f);
    }
  }
  // As the service's main does: threads the run started may still be about, so no destructors.
  platform::ExitNow(entry::RunCommand(argv[1], argv[0]));
}
