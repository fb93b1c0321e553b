#!/usr/bin/env bash
# Installs everything, builds, starts a throwaway MariaDB on loopback with the three databases, writes
# a local configuration for it and runs the service in the foreground (Ctrl-C stops both).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

stack_dir=${ORVANE_STACK_DIR:-$PWD/.local-stack}
mkdir -p "$stack_dir"
cleanup() { bash "$root/scripts/local-db.sh" stop "$stack_dir/db" >/dev/null 2>&1 || true; }
trap cleanup EXIT
mkdir -p "$stack_dir/db"
eval "$(bash scripts/local-db.sh start "$stack_dir/db")"

# The local configuration points the three aliases at the local server; mail and the outside
# services are left unset, so their alerts fail quietly in the logs.
conf="$stack_dir/app.conf"
dsn() { echo "${ORVANE_TEST_MYSQL_USER}:${ORVANE_TEST_MYSQL_PASSWORD}@tcp(127.0.0.1:${ORVANE_TEST_MYSQL_PORT})/$1?charset=utf8mb4&loc=Local&parseTime=true"; }
cat > "$conf" <<CONF
RunMode = ${ORVANE_RUNMODE:-prod}
httpaddr = 127.0.0.1
httpport = ${ORVANE_HTTP_PORT:-8080}
run_mode = local

[local]
mysql_url = $(dsn orvane)
mysql_url_rddp = $(dsn orvane_rddp)
mysql_url_edb = $(dsn orvane_edb)
alert_mail_to = operator@localhost
CONF
echo "local stack: MariaDB on 127.0.0.1:${ORVANE_TEST_MYSQL_PORT}, configuration $conf" >&2
service="$root/build/orvane-task"
cd "$stack_dir"
# The service runs as a child so that an interrupt or a stop reaches it and the database is stopped after.
ORVANE_CONFIG_FILE="$conf" "$service" "$@" &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null || true' INT TERM
status=0
wait "$pid" || status=$?
# A trapped signal ends the first wait early; the second one waits for the service itself.
wait "$pid" 2>/dev/null || true
exit "$status"
