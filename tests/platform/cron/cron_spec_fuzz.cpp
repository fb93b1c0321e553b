// libFuzzer target for the cron spec parser and the next-run search. Built with
// -DORVANE_BUILD_FUZZERS=ON (clang); `scripts/fuzz.sh RUNS cron_spec_fuzz` builds it and runs it RUNS
// times from the seeds in tests/platform/cron/cron_spec_fuzz_seeds/.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/cron/cron_spec.h"
#include "platform/time/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view spec(reinterpret_cast<const char*>(data), size);
  const auto parsed = platform::cron::ParseSpec(spec);
  if (parsed.err) {
    // Every refusal names the spec it refused.
    if (parsed.err.text().rfind("cron spec \"", 0) != 0) __builtin_trap();
    return 0;
  }
  // Whatever parses must search without hanging and give a matching time later than the start, also
  // near the clock's end, where a wrapped time would lie centuries before it.
  for (const platform::TimePoint from :
       {platform::FromLocal(2021, 3, 9, 0, 4, 59), platform::FromLocal(platform::kLastClockYear, 11, 30, 23, 0, 0)}) {
    const auto next = platform::cron::NextRun(parsed.value, from);
    if (next && (*next <= from || !platform::cron::Matches(parsed.value, platform::ToLocal(*next)))) {
      __builtin_trap();
    }
  }
  return 0;
}
