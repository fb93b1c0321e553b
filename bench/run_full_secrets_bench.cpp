// `orvane-task run KEY` with the secret registry full, for bench/freeze.sh: a run on the night after a
// long day of token refreshes, when the registry holds all it can keep. The run itself is the
// command's own (same initialisation, same task, same logs, same exit status); only the registry is
// filled first, which no setting of the service can do.
//   run_full_secrets_bench KEY [DATABASE_PASSWORD]
#include <cstdio>
#include <string>

#include "main/run_command.h"
#include "platform/base/fatal.h"
#include "production_secrets.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s KEY [DATABASE_PASSWORD]\n", argv[0]);
    return 2;
  }
  bench::UseSecretState(bench::SecretState::kFull, argc == 3 ? argv[2] : "");
  // As the service's main does: threads the run started may still be about, so no destructors.
  platform::ExitNow(entry::RunCommand(argv[1], argv[0]));
}
