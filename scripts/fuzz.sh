#!/usr/bin/env bash
# Builds every fuzz target (tests/**/*_fuzz.cpp) with clang and runs each for a number of executions,
# starting from its seed inputs (<name>_fuzz_seeds/ beside the target's source).
#   scripts/fuzz.sh [RUNS] [NAME_REGEX]   RUNS executions per target (default 100000); only the
#                                         targets whose program name matches NAME_REGEX (default all)
# Settings: ORVANE_FUZZ_BUILD_DIR (default build-fuzz), ORVANE_FUZZ_MAX_SECONDS (a time limit per
# target, default none), ORVANE_FUZZ_JOBS (build jobs, default the number of cores), ORVANE_FUZZ_OPT
# (optimisation of the build, default -O1; a short smoke run builds faster with -O0),
# ORVANE_FUZZ_PREBUILT=1 (BUILD_DIR already holds the fuzzers, built with ORVANE_BUILD_FUZZERS=ON
# beside its tests: they run without configuring or building anything).
# Inputs a target finds go to BUILD_DIR/corpus/<target>/ (the seed folders are only read); a crash,
# leak or hang is kept as BUILD_DIR/artifacts/<target>-* and ends the script with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-100000}
filter=${2:-.}
build=${ORVANE_FUZZ_BUILD_DIR:-build-fuzz}
case $runs in '' | *[!0-9]*) echo "fuzz.sh: RUNS must be a whole number, not '$runs'" >&2; exit 2 ;; esac

if [ -z "${ORVANE_FUZZ_PREBUILT:-}" ]; then
  opt="${ORVANE_FUZZ_OPT:--O1} -gline-tables-only"
  generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
  linker=()
  command -v ld.lld >/dev/null && linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
  # Debug keeps the assertions of the code under test; the level is set apart from it.
  cmake -S . -B "$build" "${generator[@]}" "${linker[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_C_FLAGS_DEBUG=$opt" "-DCMAKE_CXX_FLAGS_DEBUG=$opt" \
    -DORVANE_BUILD_FUZZERS=ON -DORVANE_SANITIZE=address,undefined -DORVANE_BUILD_TESTS=OFF \
    -DORVANE_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" --target fuzzers -j "${ORVANE_FUZZ_JOBS:-$(nproc)}"
fi

limit=()
[ -n "${ORVANE_FUZZ_MAX_SECONDS:-}" ] && limit=("-max_total_time=$ORVANE_FUZZ_MAX_SECONDS")
mkdir -p "$build/artifacts"
failed=0
while IFS=$'\t' read -r program seeds; do
  name=$(basename "$program")
  [[ $name =~ $filter ]] || continue
  [ -d "$seeds" ] || { echo "fuzz.sh: $name has no seed folder $seeds" >&2; failed=1; continue; }
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  log=$build/artifacts/$name.log
  # A single input taking 10 s is a hang worth keeping, not a slow case.
  status=0
  "$program" -runs="$runs" "${limit[@]}" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name: ${executed:-?} executions, clean"
  else
    echo "fuzz: $name: FAILED (status $status) after ${executed:-?} executions; see $log" >&2
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -n 10 >&2 || true
    failed=1
  fi
done <"$build/fuzz/targets.txt"
exit "$failed"
