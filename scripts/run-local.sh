#!/usr/bin/env bash
# Installs everything, builds the service and runs it against a whole local stack on loopback:
# MariaDB with the schema and sample rows, stand-ins for the WeChat API and the price provider (HTTP
# and HTTPS, certificates from a certificate authority made for the stack), the alert and report
# mailboxes (every mail kept as an .eml file). Arguments go to the service, so
#   bash scripts/run-local.sh                 runs the service in the foreground (Ctrl-C stops it all)
#   bash scripts/run-local.sh run companyRemind   runs one task once against the stack, then stops it
#   bash scripts/run-local.sh schedule        (also --help, --version) needs no stack and starts none
# The stack runs in the deployment's zone, Asia/Shanghai, unless TZ is set: the database, the sample
# rows (reminders due half a minute after the start) and the service all read that zone, so between
# 07:00 and 23:59 there a sample reminder reaches the WeChat stand-in within two minutes.
# Settings: ORVANE_STACK_DIR (default ./.local-stack), ORVANE_HTTP_PORT (8080), ORVANE_RUNMODE (prod),
# TZ (Asia/Shanghai).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
say() { echo "local stack: $*" >&2; }
die() { say "$*"; exit 1; }
export TZ=${TZ:-Asia/Shanghai}

# The optimised build of the service, in build/ (the test command builds into folders of its own).
build_service() {
  bash scripts/install.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)" --target orvane-task
}

# Commands that need no database or peer run straight away.
case ${1:-} in
  schedule | --help | -h | help | --version)
    build_service >&2
    exec "$root/build/orvane-task" "$@"
    ;;
esac

stack_dir=${ORVANE_STACK_DIR:-$root/.local-stack}
mkdir -p "$stack_dir"
stack_dir=$(cd "$stack_dir" && pwd)

# One stack per folder: a second start would stop the first one's database and rewrite its files.
exec 9>"$stack_dir/lock"
flock -n 9 || die "a stack is already running in $stack_dir (stop it first, or set ORVANE_STACK_DIR)"

build_service

tls=$stack_dir/tls
logs=$stack_dir/logs
mail=$stack_dir/mail
work=$stack_dir/run
mkdir -p "$logs" "$mail/alert" "$mail/report" "$work"
bash scripts/stack/make-ca.sh "$tls"

pids=()
db_started=0
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$db_started" -eq 1 ]; then bash "$root/scripts/local-db.sh" stop "$stack_dir/db" >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

db_env=$(bash scripts/local-db.sh start "$stack_dir/db" 9>&-) || die "the database did not start (see $stack_dir/db)"
db_started=1
eval "$db_env"
sql() {
  mariadb --no-defaults --protocol=socket --socket="$ORVANE_TEST_MYSQL_SOCKET" -u"$ORVANE_TEST_MYSQL_USER" \
    -p"$ORVANE_TEST_MYSQL_PASSWORD" "$@"
}
for pair in orvane:default orvane_rddp:rddp orvane_edb:edb; do
  sql "${pair%%:*}" <"db/sample/${pair#*:}.sql" || die "loading the sample rows of db/sample/${pair#*:}.sql failed"
done

# Starts a stand-in that prints its port(s) on its first line, and sets `ports` to that line. The
# stand-ins do not inherit the stack's lock, so a stand-in left over can never block a new stack.
start_stand_in() {
  local name=$1 i
  shift
  : >"$logs/$name.port"
  /usr/bin/python3 "$@" >"$logs/$name.port" 2>"$logs/$name.log" 9>&- &
  pids+=($!)
  for i in $(seq 1 100); do
    if [ -s "$logs/$name.port" ]; then ports=$(head -n 1 "$logs/$name.port"); return 0; fi
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  cat "$logs/$name.log" >&2
  die "the $name stand-in did not start"
}

wx_appid=wx5a1c0ffee0ddba11
wx_secret=0f3c5e7a9b1d2f4e6a8c0b2d4f6e8a0c
lz_user=demo
lz_password=pw7Kq2Lx
alert_password=alert-box-pw
report_password=report-box-pw
cert=(--cert "$tls/server.pem" --key "$tls/server.key")

start_stand_in wechat scripts/stack/wechat_stand_in.py --dir "$stack_dir/wechat" "${cert[@]}" \
  --appid "$wx_appid" --secret "$wx_secret"
wx_port=$ports
start_stand_in provider scripts/stack/provider_stand_in.py --dir "$stack_dir/provider" "${cert[@]}" \
  --username "$lz_user" --password "$lz_password"
read -r lz_http lz_https <<<"$ports"
start_stand_in alert-mailbox scripts/stack/mailbox.py --dir "$mail/alert" "${cert[@]}" \
  --user alert@localhost --password "$alert_password"
alert_port=$ports
start_stand_in report-mailbox scripts/stack/mailbox.py --implicit-tls --dir "$mail/report" "${cert[@]}" \
  --user report@localhost --password "$report_password"
report_port=$ports

conf=$stack_dir/app.conf
dsn() { echo "${ORVANE_TEST_MYSQL_USER}:${ORVANE_TEST_MYSQL_PASSWORD}@tcp(127.0.0.1:${ORVANE_TEST_MYSQL_PORT})/$1?charset=utf8mb4&loc=Local"; }
umask 077
cat >"$conf" <<CONF
RunMode = ${ORVANE_RUNMODE:-prod}
httpaddr = 127.0.0.1
httpport = ${ORVANE_HTTP_PORT:-8080}
run_mode = local

[local]
mysql_url = $(dsn orvane)
mysql_url_rddp = $(dsn orvane_rddp)
mysql_url_edb = $(dsn orvane_edb)
wx_api_url = https://localhost:$wx_port
wx_appid = $wx_appid
wx_appsecret = $wx_secret
template_id = tpl-entry-reminder-0000000000000000000000000
remind_template_id = tpl-expiry-reminder-000000000000000000000000
lz_info_url = http://127.0.0.1:$lz_http
lz_openapi_url = https://localhost:$lz_https
lz_username = $lz_user
lz_password = $lz_password
alert_smtp_host = localhost:$alert_port
alert_mail_user = alert@localhost
alert_mail_password = $alert_password
alert_mail_to = operator@localhost
report_smtp_host = localhost:$report_port
report_mail_user = report@localhost
report_mail_password = $report_password
report_mail_to = staff@localhost;manager@localhost
status_http = true
CONF
umask 022

say "MariaDB on 127.0.0.1:$ORVANE_TEST_MYSQL_PORT (sample rows loaded afresh)"
say "WeChat stand-in https://localhost:$wx_port, provider http://127.0.0.1:$lz_http and https://localhost:$lz_https"
say "mail kept in $mail/alert and $mail/report; WeChat messages in $stack_dir/wechat/messages.jsonl"
say "configuration $conf; the service works in $work (tovrellog/, binlog/, workbooks)"

# What fires first, and what to do at an hour when nothing the sample rows hold comes due.
announce_next_run() {
  local next hour
  next=$("$root/build/orvane-task" schedule | awk '/^[^ ]/ { key = $1 } /^  [0-9]/ { print $1 " " $2 "\t" key }' |
    sort | head -n 1)
  hour=$(date +%H)
  say "zone $TZ, now $(date '+%Y-%m-%d %H:%M:%S'); the next task to fire: ${next#*$'\t'} at ${next%$'\t'*}"
  if [ "$((10#$hour))" -lt 7 ]; then
    say "oneMinute fires only from 07:00 to 23:59 ($TZ): the sample reminders come due when the stack is started then"
  fi
  say "to run any task now: bash scripts/run-local.sh run KEY (bash scripts/run-local.sh schedule lists the keys)"
}
[ $# -eq 0 ] && announce_next_run

cd "$work"
# The service runs as a child so that an interrupt, a hang-up or a stop reaches it and the stack is
# stopped after it; the stack's own authority is the only one it trusts.
SSL_CERT_FILE="$tls/ca.pem" ORVANE_CONFIG_FILE="$conf" "$root/build/orvane-task" "$@" 9>&- &
service=$!
trap 'kill -TERM "$service" 2>/dev/null || true' INT TERM HUP
status=0
# A trapped signal ends a wait early; the service is waited for again until it has ended.
while kill -0 "$service" 2>/dev/null; do
  if wait "$service"; then status=0; else status=$?; fi
done
exit "$status"
