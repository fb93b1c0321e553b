#!/usr/bin/env bash
# A throwaway MariaDB server on a loopback port, with its data folder under DIR.
#   local-db.sh start DIR   starts it (initialising DIR the first time: a test user, the databases
#                           orvane, orvane_rddp and orvane_edb with the schema of db/*.sql) and prints
#                           the export lines that tell clients where it is; starting again after a stop
#                           reuses the data folder and the port.
#   local-db.sh stop DIR    stops it and waits until it has exited.
# Only the export lines go to standard output; everything else goes to standard error.
# Settings: ORVANE_DB_OWNER_PID (when set: once that process has ended, however it ended, the server
# is stopped and DIR removed, so a test program that is killed leaves nothing behind), ORVANE_DB_PORT (default: a free port), ORVANE_DB_USER (default orvane), ORVANE_DB_PASSWORD
# (default local-db-pw-7Q). Secret values are masked in every text the service writes, so the default
# password is no part of any database, table or user name: a password equal to "orvane" would mask
# the database names in the query log.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# The server binary lives in sbin, which a plain user's PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin:/usr/local/sbin"
say() { echo "local-db: $*" >&2; }
die() { say "$*"; exit 1; }

[ $# -eq 2 ] || die "usage: local-db.sh start|stop DIR"
cmd=$1
if [ "$cmd" = stop ] && [ ! -d "$2" ]; then
  say "no server running for $2"
  exit 0
fi
mkdir -p "$2"
dir=$(cd "$2" && pwd)
data=$dir/data
sock=$dir/sock
# Unix socket paths are limited to about 107 bytes; a deep DIR gets a short one under /tmp instead.
if [ ${#sock} -gt 100 ]; then
  [ -s "$dir/socket-path" ] || mktemp -u /tmp/orvane-db-XXXXXX.sock >"$dir/socket-path"
  sock=$(cat "$dir/socket-path")
fi
pidfile=$dir/mariadbd.pid
user=${ORVANE_DB_USER:-orvane}
password=${ORVANE_DB_PASSWORD:-local-db-pw-7Q}

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

root_sql() { mariadb --no-defaults --protocol=socket --socket="$sock" -uroot "$@"; }

server_pid() { [ -s "$pidfile" ] && cat "$pidfile" || true; }

# True while the process exists and is not a zombie.
running() {
  local pid=$1 state
  [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 1
  state=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

wait_gone() {
  local pid=$1 i
  for i in $(seq 1 200); do
    running "$pid" || return 0
    sleep 0.05
  done
  return 1
}

sql_quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/\\\\/\\\\\\\\/g; s/'/''/g")"; }

initialise() {
  say "initialising $data"
  local flags=()
  [ "$(id -u)" -eq 0 ] && flags+=(--user=root)
  mariadb-install-db --no-defaults --datadir="$data" "${flags[@]}" \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 ||
    { cat "$dir/install.log" >&2; die "mariadb-install-db failed"; }
}

start_server() {
  local port=$1 flags=()
  [ "$(id -u)" -eq 0 ] && flags+=(--user=root)
  rm -f "$pidfile"
  # A server clears every "#sql" file of its temp folder when it starts, so each needs its own:
  # sharing /tmp would pull the temporary tables from under another server that is running.
  mkdir -p "$dir/tmp"
  setsid mariadbd --no-defaults --datadir="$data" --tmpdir="$dir/tmp" --socket="$sock" --port="$port" \
    --bind-address=127.0.0.1 --pid-file="$pidfile" "${flags[@]}" --skip-log-bin \
    --max-connections=2000 --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --innodb-flush-log-at-trx-commit=2 --innodb-buffer-pool-size=128M \
    --log-error="$dir/mariadbd.err" </dev/null >>"$dir/mariadbd.out" 2>&1 &
  local child=$! i
  for i in $(seq 1 300); do
    if mariadb-admin --no-defaults --protocol=socket --socket="$sock" -uroot ping >/dev/null 2>&1; then
      [ -s "$pidfile" ] || echo "$child" >"$pidfile"
      return 0
    fi
    running "$child" || break
    sleep 0.1
  done
  tail -n 30 "$dir/mariadbd.err" >&2 2>/dev/null || true
  die "the server did not start"
}

provision() {
  local u p
  u=$(sql_quote "$user")
  p=$(sql_quote "$password")
  {
    for host in 127.0.0.1 ::1 localhost; do
      echo "CREATE USER IF NOT EXISTS $u@'$host' IDENTIFIED BY $p;"
      echo "GRANT ALL PRIVILEGES ON *.* TO $u@'$host';"
    done
    # root keeps only its socket login; over TCP just the test user answers.
    echo "DROP USER IF EXISTS root@'127.0.0.1', root@'::1', root@'$(hostname)';"
    echo "CREATE DATABASE IF NOT EXISTS orvane;"
    echo "CREATE DATABASE IF NOT EXISTS orvane_rddp;"
    echo "CREATE DATABASE IF NOT EXISTS orvane_edb;"
  } | root_sql
  local db file
  for pair in orvane:default orvane_rddp:rddp orvane_edb:edb; do
    db=${pair%%:*}
    file=$here/db/${pair#*:}.sql
    if [ -f "$file" ]; then
      root_sql "$db" <"$file" || die "loading $file into $db failed"
    else
      say "no $file; $db stays empty"
    fi
  done
}

# Watches the owner process in the background (detached, holding none of the caller's descriptors):
# when it has gone, stops the server and removes DIR. One watcher per DIR, across restarts.
watch_owner() {
  local owner=$1
  [ -n "$owner" ] || return 0
  running "$(cat "$dir/watcher.pid" 2>/dev/null || true)" && return 0
  setsid bash -c '
    owner=$1 script=$2 dir=$3
    while kill -0 "$owner" 2>/dev/null; do sleep 0.5; done
    [ -d "$dir" ] || exit 0
    bash "$script" stop "$dir"
    rm -rf "$dir"
  ' watcher "$owner" "$here/scripts/local-db.sh" "$dir" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/watcher.pid"
}

case $cmd in
  start)
    if running "$(server_pid)"; then die "a server is already running for $dir"; fi
    fresh=0
    if [ ! -d "$data/mysql" ]; then
      initialise
      fresh=1
    fi
    if [ -s "$dir/port" ]; then
      port=$(cat "$dir/port")
    else
      port=${ORVANE_DB_PORT:-$(free_port)}
      echo "$port" >"$dir/port"
    fi
    start_server "$port"
    watch_owner "${ORVANE_DB_OWNER_PID:-}"
    [ "$fresh" -eq 1 ] && provision
    say "MariaDB on 127.0.0.1:$port, socket $sock"
    printf 'export ORVANE_TEST_MYSQL_HOST=%q\n' 127.0.0.1
    printf 'export ORVANE_TEST_MYSQL_PORT=%q\n' "$port"
    printf 'export ORVANE_TEST_MYSQL_USER=%q\n' "$user"
    printf 'export ORVANE_TEST_MYSQL_PASSWORD=%q\n' "$password"
    printf 'export ORVANE_TEST_MYSQL_SOCKET=%q\n' "$sock"
    ;;
  stop)
    pid=$(server_pid)
    if ! running "$pid"; then
      say "no server running for $dir"
      exit 0
    fi
    kill -TERM "$pid" 2>/dev/null || true
    if ! wait_gone "$pid"; then
      say "the server did not stop in time; killing it"
      kill -KILL "$pid" 2>/dev/null || true
      wait_gone "$pid" || die "the server $pid does not go away"
    fi
    rm -f "$pidfile"
    ;;
  *)
    die "usage: local-db.sh start|stop DIR"
    ;;
esac
