#!/usr/bin/env bash
# Renews src/main/startup_order.txt: the functions of the program that the service runs from its
# start to idle, which the link places together. Runs the given build of the service (default
# build/orvane-task) under callgrind for a while against a throwaway database (scripts/local-db.sh)
# with the status routes on (not asked: what only a request runs would only widen the block an idle
# service keeps), then keeps the names callgrind saw run in the program itself.
#   bash scripts/startup-order.sh [path/to/orvane-task] [seconds]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-build/orvane-task}")
seconds=${2:-20}
dir=$(mktemp -d /tmp/orvane-startup-order-XXXXXX)
db_dir="$dir/db"
cleanup() {
  [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null || true
  bash "$here/scripts/local-db.sh" stop "$db_dir" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

eval "$(ORVANE_DB_OWNER_PID=$$ bash "$here/scripts/local-db.sh" start "$db_dir")"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$dir/service/conf"
{
  # Switches are read from the run mode's section: status_http belongs there.
  printf 'RunMode = prod\nhttpaddr = 127.0.0.1\nhttpport = %s\nrun_mode = test\n[test]\nstatus_http = true\n' "$port"
  for alias in "" _rddp _edb; do
    echo "mysql_url${alias} = ${ORVANE_TEST_MYSQL_USER}:${ORVANE_TEST_MYSQL_PASSWORD}@tcp(127.0.0.1:${ORVANE_TEST_MYSQL_PORT})/orvane${alias}?charset=utf8mb4&loc=Local&parseTime=true"
  done
} >"$dir/service/conf/app.conf"

# A restart finds the logs it wrote before and counts their lines: that runs at every start but the first.
mkdir -p "$dir/service/tovrellog" "$dir/service/binlog"
for log in "$dir/service/tovrellog/orvane_task.log" "$dir/service/binlog/binlog.log"; do
  printf '2026/12/21 10:00:00.000 [I]  a line of an earlier run\n%.0s' $(seq 100) >"$log"
done
(cd "$dir/service" && exec valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no \
  --callgrind-out-file="$dir/out" "$binary" >"$dir/service.out" 2>&1) &
pid=$!
for _ in $(seq 600); do grep -q "task end" "$dir/service.out" 2>/dev/null && break; sleep 0.1; done
sleep "$seconds"
kill -TERM "$pid"
wait "$pid" || true
pid=""

out="$here/src/main/startup_order.txt"
{
  sed -n '/^#/p' "$out"
  awk -v bin="$binary" '
    /^ob=/ { ob = substr($0, 4) }
    /^fn=/ { if (ob == bin) { name = substr($0, 4); sub(/^\([0-9]+\) /, "", name); if (!(name in seen)) { seen[name] = 1; print name } } }
  ' "$dir/out"
} >"$out.new"
mv "$out.new" "$out"
echo "startup-order: $(grep -vc '^#' "$out") functions in $out"
