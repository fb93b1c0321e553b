#!/usr/bin/env bash
# The nightly freeze beside its floor: `orvane-task run companyFreeze` over 5,000 customers due for
# the freeze (bench/freeze_seed.sql), against bench/freeze_floor.c, a C program sending the same
# statements in the same order over the same client library and writing the same lines. Rounds are
# interleaved; before every run the data is reset and the log folders are fresh. Rows:
#   production secrets - the service as its settings leave it: three database passwords (three
#                        database users), both mailbox passwords, the provider password, the app secret;
#   registry full      - the same run with the secret registry at its capacity (run_full_secrets_bench,
#                        which is `run` after filling the registry; the filling's own time is taken off).
# Prints, per row, the medians and ranges of wall time and client CPU (user + system of the child,
# from wait4) and the ratios to the floor; then the split of that CPU into user and system time, the
# minor page faults and the context switches of each side (for the full registry these include the
# filling, which only the total has taken off).
#   bash bench/freeze.sh [build-folder] [rounds]
# With FREEZE_PERF_EVENTS set (a perf stat event list, e.g. cycles:u,instructions:u,L1-icache-load-misses:u),
# every run goes under `perf stat` and the rows end with each event per candidate, service beside floor
# (the time rows then include perf's own share).
# Uses the MariaDB named by ORVANE_TEST_MYSQL_* when set, else a throwaway one of its own.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build}")
rounds=${2:-7}
dir=$(mktemp -d /tmp/orvane-freeze-XXXXXX)
db_dir=""
cleanup() {
  [[ -n "$db_dir" ]] && bash "$here/scripts/local-db.sh" stop "$db_dir" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

if [[ -z "${ORVANE_TEST_MYSQL_PORT:-}" ]]; then
  db_dir="$dir/db"
  eval "$(bash "$here/scripts/local-db.sh" start "$db_dir")"
fi
host=127.0.0.1 port=$ORVANE_TEST_MYSQL_PORT user=$ORVANE_TEST_MYSQL_USER password=$ORVANE_TEST_MYSQL_PASSWORD
sql() { mariadb -h "$host" -P "$port" -u "$user" -p"$password" "$@"; }

# Three passwords as a deployment has them: one user per database. Granting takes the server's root
# (its socket login, as scripts/local-db.sh leaves it); without it all three share the test user.
rddp_user=orvane_bench_rddp rddp_password=rddp-reader-9kQ2
edb_user=orvane_bench_edb edb_password=edb-writer-77Lm
if ! mariadb --no-defaults --protocol=socket --socket="${ORVANE_TEST_MYSQL_SOCKET:-/nonexistent}" -uroot -e "
    CREATE OR REPLACE USER '$rddp_user'@'127.0.0.1' IDENTIFIED BY '$rddp_password';
    CREATE OR REPLACE USER '$edb_user'@'127.0.0.1' IDENTIFIED BY '$edb_password';
    CREATE OR REPLACE USER '$rddp_user'@'localhost' IDENTIFIED BY '$rddp_password';
    CREATE OR REPLACE USER '$edb_user'@'localhost' IDENTIFIED BY '$edb_password';
    GRANT ALL ON orvane_rddp.* TO '$rddp_user'@'127.0.0.1', '$rddp_user'@'localhost';
    GRANT ALL ON orvane_edb.* TO '$edb_user'@'127.0.0.1', '$edb_user'@'localhost';" 2>/dev/null; then
  echo "note: no root login on the server; the three connections share one password (5 distinct secrets)"
  rddp_user=$user rddp_password=$password edb_user=$user edb_password=$password
fi
sql orvane <"$here/bench/freeze_seed.sql"
reset_data() { sql <"$here/bench/freeze_reset.sql"; }

cc -O2 -Wall -Wextra -o "$dir/freeze_floor" "$here/bench/freeze_floor.c" $(pkg-config --cflags --libs libmariadb)

mkdir -p "$dir/run/conf"
{
  printf 'RunMode = prod\nrun_mode = test\n[test]\n'
  echo "mysql_url = ${user}:${password}@tcp(${host}:${port})/orvane?charset=utf8mb4&loc=Local&parseTime=true"
  echo "mysql_url_rddp = ${rddp_user}:${rddp_password}@tcp(${host}:${port})/orvane_rddp?charset=utf8mb4&loc=Local&parseTime=true"
  echo "mysql_url_edb = ${edb_user}:${edb_password}@tcp(${host}:${port})/orvane_edb?charset=utf8mb4&loc=Local&parseTime=true"
  echo "alert_mail_password = alert-mail-Zp41q"
  echo "report_mail_password = report-mail-Tt8w3"
  echo "lz_password = lz-Provider-2021"
  echo "wx_appsecret = 5ec2e7a9b1c04d6f8e3a2b1c0d9e8f7a"
} >"$dir/run/conf/app.conf"

# Runs "$@" in the run folder with fresh logs; prints "wall user+sys user sys" in seconds, then minor page
# faults, voluntary and involuntary context switches (wait4's rusage).
measure() {
  rm -rf "$dir/run/binlog" "$dir/run/tovrellog"
  local wrap=()
  if [[ -n "${FREEZE_PERF_EVENTS:-}" ]]; then
    rm -f "$dir/perf.out"
    wrap=(perf stat -x, -o "$dir/perf.out" -e "$FREEZE_PERF_EVENTS" --)
  fi
  (cd "$dir/run" && /usr/bin/python3 - "${wrap[@]}" "$@" <<'EOF'
import os, sys, time
start = time.monotonic()
pid = os.fork()
if pid == 0:
    fd = os.open("console.out", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(fd, 1)
    os.execvp(sys.argv[1], sys.argv[1:])
_, status, ru = os.wait4(pid, 0)
wall = time.monotonic() - start
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("%s failed with %d" % (sys.argv[1], os.waitstatus_to_exitcode(status)))
print("%.6f %.6f %.6f %.6f %d %d %d" % (wall, ru.ru_utime + ru.ru_stime, ru.ru_utime, ru.ru_stime, ru.ru_minflt,
                                        ru.ru_nvcsw, ru.ru_nivcsw))
EOF
  )
}
# What a run wrote: bytes of the query log and the console, operation records in the database.
written() {
  echo "binlog $(stat -c %s "$dir/run/binlog/binlog.log") B, console $(stat -c %s "$dir/run/console.out") B," \
    "$(sql -N -e 'SELECT COUNT(*) FROM orvane.company_operation_record') records"
}

service=("$build/orvane-task" run companyFreeze)
full=("$build/bench/run_full_secrets_bench" companyFreeze "$password" "$dir/fill")
floor=("$dir/freeze_floor" "$host" "$port" "$user" "$password" "$rddp_user" "$rddp_password" "$edb_user" "$edb_password")
declare -A results perf_results
for ((r = 1; r <= rounds; ++r)); do
  for variant in service floor full; do
    reset_data
    declare -n cmd=$variant
    figures=$(measure "${cmd[@]}")
    # The full registry's filling, done at once here, is no part of the run.
    if [[ $variant == full ]]; then figures=$(awk 'NR == FNR { w = $1; c = $2; next } { printf "%.6f %.6f", $1 - w, $2 - c; for (i = 3; i <= NF; ++i) printf " %s", $i }' "$dir/fill" - <<<"$figures"); fi
    results[$variant]+="$figures"$'\n'
    if [[ -n "${FREEZE_PERF_EVENTS:-}" ]]; then
      perf_results[$variant]+="$(awk -F, 'NF > 2 && $1 ~ /^[0-9.]+$/ { printf "%s %s ", $3, $1 }' "$dir/perf.out")"$'\n'
    fi
    if ((r == 1)); then echo "$variant wrote: $(written)"; fi
  done
done

# median min max of column $2 of the lines in $1
# (times 1000, or times $3 when given)
spread() { awk -v c="$2" 'NF { print $c }' <<<"$1" | sort -g | awk -v k="${3:-1000}" '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f %.1f", m * k, v[1] * k, v[NR] * k }'; }
# One more line of a row: what column $3 holds, service beside floor, as medians [ranges] and the ratio.
detail() {
  local ours=$1 label=$2 column=$3 unit=$4 scale=$5
  read -r o omin omax <<<"$(spread "${results[$ours]}" "$column" "$scale")"
  read -r f fmin fmax <<<"$(spread "${results[floor]}" "$column" "$scale")"
  awk -v l="$label" -v u="$unit" -v o="$o" -v omin="$omin" -v omax="$omax" -v f="$f" -v fmin="$fmin" -v fmax="$fmax" 'BEGIN {
    printf "  %-10s service %7.1f %s [%.1f-%.1f]   floor %7.1f %s [%.1f-%.1f]   %.2fx\n", l, o, u, omin, omax, f, u, fmin, fmax, f ? o / f : 0 }'
}
row() {
  local label=$1 ours=$2
  read -r ow omin omax <<<"$(spread "${results[$ours]}" 1)"
  read -r oc ocmin ocmax <<<"$(spread "${results[$ours]}" 2)"
  read -r fw fmin fmax <<<"$(spread "${results[floor]}" 1)"
  read -r fc fcmin fcmax <<<"$(spread "${results[floor]}" 2)"
  awk -v l="$label" -v ow="$ow" -v omin="$omin" -v omax="$omax" -v oc="$oc" -v ocmin="$ocmin" -v ocmax="$ocmax" \
    -v fw="$fw" -v fmin="$fmin" -v fmax="$fmax" -v fc="$fc" -v fcmin="$fcmin" -v fcmax="$fcmax" 'BEGIN {
    printf "%s:\n  wall       service %7.1f ms [%.1f-%.1f]   floor %7.1f ms [%.1f-%.1f]   %.2fx\n", l, ow, omin, omax, fw, fmin, fmax, ow / fw
    printf "  client CPU service %7.1f ms [%.1f-%.1f]   floor %7.1f ms [%.1f-%.1f]   %.2fx (goal 1.10x: %s)\n", oc, ocmin, ocmax, fc, fcmin, fcmax, oc / fc, oc / fc <= 1.1 ? "met" : "NOT met" }'
  detail "$ours" user 3 ms 1000
  detail "$ours" system 4 ms 1000
  detail "$ours" "minor flt" 5 "" 1
  detail "$ours" "vol csw" 6 "" 1
  detail "$ours" "invol csw" 7 "" 1
  [[ -n "${FREEZE_PERF_EVENTS:-}" ]] || return 0
  # perf lines: "event count event count ...", per candidate
  local saved_o=${results[$ours]} saved_f=${results[floor]} i=1 event
  for event in $(head -1 <<<"${perf_results[floor]}" | awk '{ for (i = 1; i < NF; i += 2) print $i }'); do
    results[$ours]=$(awk -v i=$((2 * i)) 'NF { print $i }' <<<"${perf_results[$ours]}")
    results[floor]=$(awk -v i=$((2 * i)) 'NF { print $i }' <<<"${perf_results[floor]}")
    detail "$ours" "$event" 1 "" 0.0002
    i=$((i + 1))
  done
  results[$ours]=$saved_o results[floor]=$saved_f
}
echo "nightly freeze, 5,000 candidates (100 held back by a pending approval), $rounds interleaved rounds, medians [ranges]:"
row "production secrets (7)" service
row "registry full (128)" full
