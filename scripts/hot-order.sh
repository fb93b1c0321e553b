#!/usr/bin/env bash
# Renews src/main/hot_order.txt: the functions of the program that the nightly freeze runs for every
# customer (its candidate query, the approval count, the state change and the record, each through the
# pool and the query log), hottest first. The link places them together after the start-up block, so a
# statement woken from its blocking read touches a few dozen cache lines and pages of code instead of
# lines scattered over the whole program text. Runs the given build of the service (default
# build/orvane-task) as `run companyFreeze` under callgrind over the customers of bench/freeze_seed.sql
# in a throwaway database (scripts/local-db.sh), counting only what runs inside the freeze itself.
#   bash scripts/hot-order.sh [path/to/orvane-task]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-build/orvane-task}")
dir=$(mktemp -d /tmp/orvane-hot-order-XXXXXX)
db_dir="$dir/db"
cleanup() {
  bash "$here/scripts/local-db.sh" stop "$db_dir" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

eval "$(ORVANE_DB_OWNER_PID=$$ bash "$here/scripts/local-db.sh" start "$db_dir")"
sql() { mariadb -h 127.0.0.1 -P "$ORVANE_TEST_MYSQL_PORT" -u "$ORVANE_TEST_MYSQL_USER" -p"$ORVANE_TEST_MYSQL_PASSWORD" "$@"; }
sql orvane <"$here/bench/freeze_seed.sql"
sql <"$here/bench/freeze_reset.sql"
mkdir -p "$dir/service/conf"
{
  printf 'RunMode = prod\nrun_mode = test\n[test]\n'
  for alias in "" _rddp _edb; do
    echo "mysql_url${alias} = ${ORVANE_TEST_MYSQL_USER}:${ORVANE_TEST_MYSQL_PASSWORD}@tcp(127.0.0.1:${ORVANE_TEST_MYSQL_PORT})/orvane${alias}?charset=utf8mb4&loc=Local&parseTime=true"
  done
} >"$dir/service/conf/app.conf"

(cd "$dir/service" && valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no \
  --toggle-collect='_ZN8services13CompanyFreezeEv' --callgrind-out-file="$dir/out" "$binary" run companyFreeze \
  >"$dir/service.out" 2>&1)

# Self cost of each function of the program: the cost lines under its fn= line, less the lines that
# follow a calls= line (those are the callee's inclusive cost).
out="$here/src/main/hot_order.txt"
{
  sed -n '/^#/p' "$out"
  awk -v bin="$binary" '
    /^ob=/ { ob = substr($0, 4); next }
    /^fn=/ { name = substr($0, 4); sub(/^\([0-9]+\) /, "", name); mine = ob == bin; skip = 0; next }
    /^calls=/ { skip = 1; next }
    /^[0-9+-]/ { if (skip) { skip = 0; next } if (mine) cost[name] += $2; next }
    END { for (n in cost) if (cost[n] > 0) print cost[n], n }
  ' "$dir/out" | sort -k1,1nr -k2 | cut -d' ' -f2-
} >"$out.new"
mv "$out.new" "$out"
echo "hot-order: $(grep -vc '^#' "$out") functions in $out"
