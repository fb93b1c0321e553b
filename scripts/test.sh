#!/usr/bin/env bash
# The test command. Installs everything, checks the layering of src/ and the format of the C++ files,
# then builds and runs:
#   plain  build-test/  the whole suite (the compiler of the system, unoptimised; build/ stays the
#                       optimised build of the service, for running and packaging)
#   asan   build-asan/  the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer (clang)
#   tsan   build-tsan/  the threaded parts under ThreadSanitizer (clang): the tests matching
#                       ORVANE_TSAN_TESTS; only those are built
#   fuzz   every fuzz target, briefly, from its seeds (scripts/fuzz.sh): the asan build carries them
#          when that stage ran (one instrumented build instead of two), else build-fuzz/
# Each suite runs against a throwaway MariaDB of its own on loopback, stopped when it ends, when the
# script fails, on INT, TERM or HUP, and (by a watcher) when this script is killed. The tests run with
# TMPDIR set to a folder of the suite's own, removed afterwards, and whatever process a test left
# running (a test killed at its time limit cannot stop its servers) is killed when the suite ends.
# Settings: ORVANE_TEST_STAGES (default "plain asan tsan fuzz"), ORVANE_TEST_JOBS (build jobs,
# default: the number of cores), ORVANE_TEST_SUITE_JOBS (tests at once, default twice that, at
# least 4), ORVANE_FUZZ_SMOKE_RUNS (executions per fuzz target, default 20000), ORVANE_TEST_SKIP_BUILD
# (1: run the suites of what is built already, without installing or building; for
# scripts/repeat-suite.sh), ORVANE_TEST_TMPDIR (where the suites' databases and scratch folders go,
# default /tmp).
# One run at a time per checkout: a second one, while the first is going, refuses and touches nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p build-test
exec 9>>build-test/.test-run.lock
if ! flock -n 9; then
  echo "test.sh: another test run is going in $PWD (it holds build-test/.test-run.lock);" \
    "wait for it to end or stop it first. Nothing was changed." >&2
  exit 1
fi

stages=${ORVANE_TEST_STAGES:-plain asan tsan fuzz}
# Where the suites' databases and scratch folders go (each removed when its suite ends).
tmp_base=${ORVANE_TEST_TMPDIR:-/tmp}
jobs=${ORVANE_TEST_JOBS:-$(nproc)}
# Most tests wait on their servers and child processes rather than compute, so twice as many run at
# once as there are cores (at least four).
test_jobs=${ORVANE_TEST_SUITE_JOBS:-$((jobs * 2 > 4 ? jobs * 2 : 4))}
fuzz_runs=${ORVANE_FUZZ_SMOKE_RUNS:-20000}
# The threaded parts: scheduler, connection pool, the file writers, the background runner, mail.
tsan_tests=${ORVANE_TSAN_TESTS:-(scheduler|pool|pool_restart|rotating_file_writer|file_logger|background|smtp_client|email)_test$}

# Each long step runs as a job of its own process group, so a signal to this script stops the whole
# step (ctest and the tests it started) before the database goes.
set -m
child=""
db_dir=""
suite_tmp=""
last_group=""
stop_db() {
  [ -n "$db_dir" ] || return 0
  bash scripts/local-db.sh stop "$db_dir" >/dev/null 2>&1 || true
  rm -rf "$db_dir"
  db_dir=""
}
# Kills what is left of a finished step's process group: servers and programs that a test started
# and could not stop because it was killed.
sweep() {
  [ -n "$1" ] || return 0
  kill -KILL -- "-$1" 2>/dev/null || true
}
remove_suite_tmp() {
  [ -n "$suite_tmp" ] || return 0
  rm -rf "$suite_tmp"
  suite_tmp=""
}
on_exit() {
  if [ -n "$child" ]; then
    kill -TERM -- "-$child" 2>/dev/null || true
    sleep 1
    sweep "$child"
  fi
  stop_db
  remove_suite_tmp
}
trap on_exit EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

step() {
  "$@" 9>&- &
  child=$!
  local status=0
  wait "$child" || status=$?
  last_group=$child
  child=""
  return "$status"
}

start_db() {
  db_dir=$(mktemp -d "$tmp_base/orvane-testdb-XXXXXX")
  local exports
  # The server must not hold the run lock: it is closed for every child.
  exports=$(ORVANE_DB_OWNER_PID=$$ bash scripts/local-db.sh start "$db_dir" 9>&-) || {
    echo "test.sh: the test database did not start" >&2
    return 1
  }
  eval "$exports"
}

skip_build=${ORVANE_TEST_SKIP_BUILD:-0}

configure() {
  [ "$skip_build" = 1 ] && return 0
  local dir=$1
  shift
  local generator=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
  step cmake -S . -B "$dir" "${generator[@]}" "$@"
}

build() {
  [ "$skip_build" = 1 ] && return 0
  step cmake --build "$@"
}

suite() {
  local dir=$1
  shift
  start_db
  suite_tmp=$(mktemp -d "$tmp_base/orvane-suite-XXXXXX")
  local status=0
  TMPDIR=$suite_tmp step ctest --test-dir "$dir" --output-on-failure -j "$test_jobs" "$@" || status=$?
  sweep "$last_group"
  stop_db
  remove_suite_tmp
  return "$status"
}

# clang for the sanitizer builds: without optimisation it builds them in about the time the plain
# build takes, line tables are all a report needs, and lld links the instrumented programs in a
# fraction of the default linker's time.
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
  "-DCMAKE_C_FLAGS_DEBUG=-O0 -gline-tables-only" "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -gline-tables-only")
lld=()
command -v ld.lld >/dev/null && lld=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
clang+=("${lld[@]}")

[ "$skip_build" = 1 ] || step bash scripts/install.sh
step /usr/bin/python3 scripts/check-includes.py
step bash scripts/check-format.sh

for stage in $stages; do
  echo "== test.sh: $stage" >&2
  case $stage in
    plain)
      # The system's compiler without optimisation or debug information, and lld: the build is most of
      # this stage, the suite runs in seconds either way, and a failure names its file and line itself.
      configure build-test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 \
        "${lld[@]}"
      build build-test -j "$jobs"
      suite build-test
      ;;
    asan)
      # The fuzz programs come along: coverage instrumentation costs the tests little, and the fuzz
      # stage then needs no instrumented build of its own.
      configure build-asan "${clang[@]}" -DORVANE_SANITIZE=address,undefined -DORVANE_BUILD_BENCHMARKS=OFF \
        -DORVANE_BUILD_FUZZERS=ON
      build build-asan -j "$jobs"
      ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
        UBSAN_OPTIONS=print_stacktrace=1 suite build-asan
      ;;
    tsan)
      configure build-tsan "${clang[@]}" -DORVANE_SANITIZE=thread -DORVANE_BUILD_BENCHMARKS=OFF
      mapfile -t targets < <(grep -E "$tsan_tests" build-tsan/tests/test_targets.txt | cut -f1)
      if [ ${#targets[@]} -eq 0 ]; then
        echo "test.sh: no test matches ORVANE_TSAN_TESTS=$tsan_tests" >&2
        exit 1
      fi
      build build-tsan -j "$jobs" --target "${targets[@]}"
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 suite build-tsan -R "$tsan_tests"
      ;;
    fuzz)
      # The targets' scratch files go to a folder of the stage's own, removed afterwards.
      suite_tmp=$(mktemp -d "$tmp_base/orvane-suite-XXXXXX")
      if [ -f build-asan/fuzz/targets.txt ] && [[ " $stages " == *" asan "* ]]; then
        TMPDIR=$suite_tmp ORVANE_FUZZ_BUILD_DIR=build-asan ORVANE_FUZZ_PREBUILT=1 ORVANE_FUZZ_MAX_SECONDS=30 \
          step bash scripts/fuzz.sh "$fuzz_runs"
      else
        TMPDIR=$suite_tmp ORVANE_FUZZ_BUILD_DIR=build-fuzz ORVANE_FUZZ_JOBS=$jobs ORVANE_FUZZ_MAX_SECONDS=30 \
          ORVANE_FUZZ_OPT=-O0 step bash scripts/fuzz.sh "$fuzz_runs"
      fi
      remove_suite_tmp
      ;;
    *)
      echo "test.sh: unknown stage '$stage' (plain, asan, tsan, fuzz)" >&2
      exit 2
      ;;
  esac
done
echo "== test.sh: all stages passed: $stages" >&2
