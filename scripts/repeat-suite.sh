#!/usr/bin/env bash
# Runs one stage's suite (default: asan) N times in a row (default 20), to show that it passes every
# time and leaves nothing behind. Builds the stage once through scripts/test.sh, then runs the suite
# alone N times, each against a new throwaway database, exactly as the test command does. After each
# run it counts what is left: processes of the run still alive, and what remains of its folder (the
# suite's databases and scratch folders, given to test.sh as ORVANE_TEST_TMPDIR).
#   bash scripts/repeat-suite.sh [N] [STAGE]
# Prints one line per run and a last line "N passed, N failed" (with hangs and leftovers beside it);
# exits 1 when any run failed, hung or left something. Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
stage=${2:-asan}
jobs=$(nproc)
test_jobs=${ORVANE_TEST_SUITE_JOBS:-$((jobs * 2 > 4 ? jobs * 2 : 4))}
log_dir=$(mktemp -d /tmp/orvane-repeat-logs-XXXXXX)
# The logs stay for reading afterwards; they are the only thing this script leaves in /tmp.

case $stage in
  asan) dir=build-asan ;;
  plain) dir=build-test ;;
  *) echo "repeat-suite.sh: stage asan or plain" >&2; exit 2 ;;
esac

ORVANE_TEST_STAGES=$stage bash scripts/test.sh >"$log_dir/build.log" 2>&1 ||
  { echo "repeat-suite.sh: the first run of the $stage stage failed: see $log_dir/build.log" >&2; exit 1; }

# Each run keeps its databases and scratch folders under a folder of its own, so that what is left of
# it can be told from what another checkout's run has at the same moment.
leftovers() {
  local base=$1 n=0
  # Processes of this checkout's test builds or test servers, and any whose command line names the
  # run's folder (its databases).
  n=$((n + $(pgrep -c -f "^$PWD/build-(asan|test|tsan)/|$PWD/tests/support/.*\.py|$base/" || true)))
  n=$((n + $(find "$base" -mindepth 1 -maxdepth 1 | wc -l)))
  echo "$n"
}

passed=0 failed=0 hangs=0 left=0
for i in $(seq 1 "$runs"); do
  start=$(date +%s)
  status=0
  base=$(mktemp -d "$log_dir/run-$i-tmp-XXXXXX")
  ORVANE_TEST_STAGES=$stage ORVANE_TEST_SKIP_BUILD=1 ORVANE_TEST_TMPDIR=$base bash scripts/test.sh \
    >"$log_dir/run-$i.log" 2>&1 || status=$?
  took=$(($(date +%s) - start))
  # Watchers stop a killed test's database within a second; give them that.
  sleep 2
  rest=$(leftovers "$base")
  [ "$rest" -eq 0 ] && rmdir "$base"
  timeouts=$(grep -c '\*\*\*Timeout' "$log_dir/run-$i.log" || true)
  if [ "$status" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  hangs=$((hangs + timeouts))
  left=$((left + rest))
  echo "run $i: exit $status in ${took}s, $timeouts timeouts, $rest left behind"
  if [ "$status" -ne 0 ]; then grep -E '\((Failed|Timeout|SEGFAULT|Subprocess aborted)\)' "$log_dir/run-$i.log" || true; fi
done
echo "logs: $log_dir"
echo "$stage: $hangs hangs, $left left behind"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$hangs" -eq 0 ] && [ "$left" -eq 0 ]
