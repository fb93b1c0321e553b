#!/usr/bin/env bash
# Developer check of the schemas: starts a throwaway MariaDB on loopback, loads
# default.sql, rddp.sql and edb.sql into orvane, orvane_rddp and orvane_edb, then
# prepares and runs every statement of queries.sql. Exits non-zero when a schema does
# not load, a statement is refused, or a check line reports FAIL.
# Usage: db/check_queries.sh [--keep]   (--keep leaves the data folder for inspection)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
keep=${1:-}
data=$(mktemp -d /tmp/orvane-schema-check-XXXXXX)
sock=$data/sock
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server_pid=

sql() { mariadb --no-defaults --socket="$sock" -uroot "$@"; }

finish() {
  if [[ -n $server_pid ]] && kill -0 "$server_pid" 2>/dev/null; then
    sql -e 'SHUTDOWN' >/dev/null 2>&1 || kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [[ $keep == --keep ]]; then echo "data folder kept: $data"; else rm -rf "$data"; fi
}
trap finish EXIT

mariadb-install-db --no-defaults --datadir="$data/db" --user="$(id -un)" \
  --auth-root-authentication-method=normal --skip-test-db >"$data/install.log" 2>&1
mkdir -p "$data/tmp"
mariadbd --no-defaults --datadir="$data/db" --tmpdir="$data/tmp" --socket="$sock" --port="$port" \
  --bind-address=127.0.0.1 --user="$(id -un)" --skip-log-bin >"$data/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  sql -e 'SELECT 1' >/dev/null 2>&1 && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$data/server.log"; exit 1; }
  sleep 0.1
done

sql -e 'SELECT @@version, @@sql_mode'
for pair in default:orvane rddp:orvane_rddp edb:orvane_edb; do
  file=${pair%%:*}; name=${pair#*:}
  sql -e "CREATE DATABASE $name CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"
  sql "$name" <"$here/$file.sql"
  echo "loaded $file.sql into $name: $(sql -N "$name" -e 'SHOW TABLES' | tr '\n' ' ')"
done

out=$data/queries.out
if ! sql --show-warnings --table <"$here/queries.sql" >"$out" 2>&1; then
  cat "$out"
  echo "FAILED: a statement of queries.sql was refused" >&2
  exit 1
fi
cat "$out"
if grep -q 'FAIL' "$out"; then
  echo "FAILED: a check of queries.sql did not hold" >&2
  exit 1
fi
echo "all statements prepared and ran; $(grep -c '| ok ' "$out") checks hold"
