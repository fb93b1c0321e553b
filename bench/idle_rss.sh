#!/usr/bin/env bash
# The service's start-up to its HTTP port and its idle resident memory, each beside a floor:
# bench/idle_floor_service.c, a C program that loads the same shared libraries, opens three database
# connections (with the start-up queries each pool runs) and waits on an HTTP socket.
#   bash bench/idle_rss.sh [path/to/orvane-task] [settle-seconds] [start-up rounds]
# Start-up is the time from the spawn until "/" on the port answers (bench/startup_time.py), over
# interleaved rounds (default 101: a round takes a tenth of a second, and on a shared machine 21 still
# let the ratio move by a tenth between runs), as medians and ranges; the service runs with status_http
# on.
# With ORVANE_STARTUP_PHASES=1 as many rounds again follow with bench/startup_marks.c preloaded in
# both, and the medians of their phases are printed (where the time goes; the marks cost a little, so
# the figure above is taken without them).
# Uses the MariaDB named by ORVANE_TEST_MYSQL_* when set, else a throwaway one of its own
# (scripts/local-db.sh). The idle service starts over logs that hold lines, as a restart does. Prints
# both figures, their ratio, thread counts and any library that only one of the two has mapped.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-build/orvane-task}")
settle=${2:-5}
rounds=${3:-101}
dir=$(mktemp -d /tmp/orvane-idle-rss-XXXXXX)
pids=()
db_dir=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n "$db_dir" ]] && bash "$here/scripts/local-db.sh" stop "$db_dir" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

if [[ -z "${ORVANE_TEST_MYSQL_PORT:-}" ]]; then
  db_dir="$dir/db"
  eval "$(bash "$here/scripts/local-db.sh" start "$db_dir")"
fi
host=127.0.0.1 port=$ORVANE_TEST_MYSQL_PORT user=$ORVANE_TEST_MYSQL_USER password=$ORVANE_TEST_MYSQL_PASSWORD
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# The floor loads the libraries the service names (--no-as-needed keeps every one) and those it
# uses itself.
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/-l:\1/p' | tr '\n' ' ')
# shellcheck disable=SC2086
cc -O2 -o "$dir/floor" "$here/bench/idle_floor_service.c" $(pkg-config --cflags libmariadb libcurl libmicrohttpd) \
  -Wl,--no-as-needed $needed $(pkg-config --libs libmariadb libcurl libmicrohttpd)

mkdir -p "$dir/service/conf"
# The service's settings, its HTTP port $1.
write_config() {
  {
    # Switches are read from the run mode's section: status_http belongs there, or "/" answers 404.
    printf 'RunMode = prod\nhttpaddr = 127.0.0.1\nhttpport = %s\nrun_mode = test\n[test]\nstatus_http = true\n' "$1"
    for alias in "" _rddp _edb; do
      echo "mysql_url${alias} = ${user}:${password}@tcp(${host}:${port})/orvane${alias}?charset=utf8mb4&loc=Local&parseTime=true"
    done
  } >"$dir/service/conf/app.conf"
}

# Start-up to the answering port, the two taking turns.
service_ms=() floor_ms=()
for ((r = 0; r < rounds; ++r)); do
  p=$(free_port)
  write_config "$p"
  service_ms+=("$(/usr/bin/python3 "$here/bench/startup_time.py" "$dir/service" "$dir/startup.out" "$p" "$binary")")
  p=$(free_port)
  floor_ms+=("$(/usr/bin/python3 "$here/bench/startup_time.py" "$dir" "$dir/startup.out" "$p" "$dir/floor" \
    "$host" "$port" "$user" "$password" "$p")")
done
# median min max, in ms, of the seconds given
spread() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 * 1000 } END {
  printf "%.1f %.1f %.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'; }
read -r sm smin smax <<<"$(spread "${service_ms[@]}")"
read -r fm fmin fmax <<<"$(spread "${floor_ms[@]}")"
awk -v sm="$sm" -v smin="$smin" -v smax="$smax" -v fm="$fm" -v fmin="$fmin" -v fmax="$fmax" -v n="$rounds" 'BEGIN {
  printf "start-up to the HTTP port (%d rounds, medians [ranges]): service %.1f ms [%.1f-%.1f], floor %.1f ms [%.1f-%.1f]\n", n, sm, smin, smax, fm, fmin, fmax
  printf "ratio: %.2fx the floor (goal 1.10x: %s)\n", sm / fm, sm / fm <= 1.1 ? "met" : "NOT met" }'

if [[ -n "${ORVANE_STARTUP_PHASES:-}" ]]; then
  cc -O2 -shared -fPIC -o "$dir/startup_marks.so" "$here/bench/startup_marks.c" -ldl
  : >"$dir/phases.service" && : >"$dir/phases.floor"
  for ((r = 0; r < rounds; ++r)); do
    p=$(free_port)
    write_config "$p"
    STARTUP_MARKS="$dir/startup_marks.so" /usr/bin/python3 "$here/bench/startup_time.py" "$dir/service" \
      "$dir/startup.out" "$p" "$binary" >>"$dir/phases.service"
    p=$(free_port)
    STARTUP_MARKS="$dir/startup_marks.so" /usr/bin/python3 "$here/bench/startup_time.py" "$dir" "$dir/startup.out" \
      "$p" "$dir/floor" "$host" "$port" "$user" "$password" "$p" >>"$dir/phases.floor"
  done
  # the median of column $2 of file $1, in ms
  column_median() { awk -v c="$2" '{ print $c * 1000 }' "$1" | sort -g | awk '{ v[NR] = $1 } END {
    printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  echo "start-up phases with marks preloaded ($rounds rounds, medians in ms, service/floor):"
  names=("spawn to libraries loaded" "then to the first connect" "first to last connect"
    "last connect to the listen" "listen to the first answer" "total")
  for i in 0 1 2 3 4 5; do
    printf '  %-31s %7s / %s\n' "${names[$i]}" "$(column_median "$dir/phases.service" $((i + 2 > 6 ? 1 : i + 2)))" \
      "$(column_median "$dir/phases.floor" $((i + 2 > 6 ? 1 : i + 2)))"
  done
fi

write_config "$(free_port)"

# Waits up to 20 s for `text` in `file`.
wait_for() {
  for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "no \"$2\" in $1:" >&2
  cat "$1" "$1.err" >&2 || true
  exit 1
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
threads() { ls "/proc/$1/task" | wc -l; }
libraries() { awk '$6 ~ /\.so/ { n = split($6, p, "/"); print p[n] }' "/proc/$1/maps" | sort -u; }

# A service starts over the logs it wrote before (each log is opened and its lines counted): the
# rounds above left them empty, so each gets lines as a day of work leaves them.
find "$dir/service" -name '*.log' -print0 | while IFS= read -r -d '' log; do
  awk 'BEGIN { for (i = 0; i < 20000; ++i) printf "2026/12/21 10:00:00.000 [I]  a line of an earlier run %d\n", i }' >>"$log"
done
(cd "$dir/service" && exec "$binary" >"$dir/service.out" 2>"$dir/service.out.err") &
service=$!
pids+=("$service")
wait_for "$dir/service.out" "task end"

"$dir/floor" "$host" "$port" "$user" "$password" "$(free_port)" >"$dir/floor.out" 2>"$dir/floor.out.err" &
floor=$!
pids+=("$floor")
wait_for "$dir/floor.out" ready

sleep "$settle"
service_kb=$(rss_kb "$service")
floor_kb=$(rss_kb "$floor")
echo "idle RSS after ${settle}s: service ${service_kb} kB ($(threads "$service") threads), floor ${floor_kb} kB ($(threads "$floor") threads)"
awk -v s="$service_kb" -v f="$floor_kb" 'BEGIN { printf "ratio: %.2fx the floor (goal 1.10x: %s)\n", s / f, s / f <= 1.1 ? "met" : "NOT met" }'
# Where the difference lies: resident kB of the program's own text, of the C++ library and of the
# heap and other private memory (thread stacks among it), each beside the floor's.
by_mapping() { awk -v exe="$(realpath "/proc/$1/exe")" '/^[0-9a-f]+-[0-9a-f]+ / { name = $6; perm = $2 }
  /^Rss:/ { if (name == exe && perm ~ /x/) t += $2; else if (name ~ /libstdc\+\+/) c += $2;
    else if (name == "[heap]") h += $2; else if (name == "" || name ~ /^\[stack/) a += $2 }
  END { printf "%d %d %d %d", t, c, h, a }' "/proc/$1/smaps"; }
read -r st sc sh sa <<<"$(by_mapping "$service")"
read -r ft fc fh fa <<<"$(by_mapping "$floor")"
echo "resident by mapping (service/floor kB): program text ${st}/${ft}, libstdc++ ${sc}/${fc}, heap ${sh}/${fh}, other private ${sa}/${fa}"
only_service=$(comm -23 <(libraries "$service") <(libraries "$floor") | tr '\n' ' ')
only_floor=$(comm -13 <(libraries "$service") <(libraries "$floor") | tr '\n' ' ')
[[ -n "$only_service" ]] && echo "libraries only the service maps: $only_service"
[[ -n "$only_floor" ]] && echo "libraries only the floor maps: $only_floor"
exit 0
