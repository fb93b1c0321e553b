#!/usr/bin/env bash
# Starts the service in a scratch folder and reads its CPU time from /proc/PID/stat over a minute, to
# show that an idle service (scheduler asleep, HTTP server waiting) uses no measurable CPU. By hand:
#   bash bench/idle_cpu.sh [path/to/orvane-task] [seconds]
# Set ORVANE_CONFIG_FILE to start it with a real configuration; otherwise a minimal one is written,
# with a throwaway MariaDB of the script's own for the three databases.
set -euo pipefail

binary=$(realpath "${1:-build/orvane-task}")
seconds=${2:-60}
dir=$(mktemp -d /tmp/orvane-idle-XXXXXX)
pid=""
cleanup() { [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT

if [[ -z "${ORVANE_CONFIG_FILE:-}" ]]; then
  mkdir -p "$dir/conf"
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'RunMode = prod\nhttpaddr = 127.0.0.1\nhttpport = %s\nrun_mode = test\n[test]\n' "$port" > "$dir/conf/app.conf"
  # Without a configuration the databases come from a throwaway server of this script's own.
  db_dir="$dir/db"
  eval "$(bash "$(dirname "$0")/../scripts/local-db.sh" start "$db_dir")"
  trap 'bash "$(dirname "$0")/../scripts/local-db.sh" stop "$db_dir" >/dev/null 2>&1 || true; cleanup' EXIT
  for alias in "" _rddp _edb; do
    db=orvane${alias}
    echo "mysql_url${alias} = ${ORVANE_TEST_MYSQL_USER}:${ORVANE_TEST_MYSQL_PASSWORD}@tcp(127.0.0.1:${ORVANE_TEST_MYSQL_PORT})/${db}?charset=utf8mb4&loc=Local&parseTime=true" >> "$dir/conf/app.conf"
  done
fi

(cd "$dir" && exec "$binary" >"$dir/out.txt" 2>"$dir/err.txt") &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the service did not stay up:" >&2
  cat "$dir/err.txt" >&2
  exit 1
fi

# Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks (the name field may hold
# blanks, so count from after its closing parenthesis).
ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
used=$((after - before))
echo "CPU time used over ${seconds}s while idle: ${used} ticks ($(awk -v t="$used" -v hz="$hz" 'BEGIN { printf "%.3f", t / hz }') s)"
echo "threads: $(ls "/proc/$pid/task" | wc -l)"
