#!/usr/bin/env bash
# Runs every task once against a fresh local stack (scripts/run-local.sh run KEY) and checks what the
# stand-ins received. Takes about six minutes: the tasks keep their pauses (the price product task alone
# waits 7 x 31 seconds). Run by hand:  bash scripts/stack/smoke.sh [KEY...]
set -uo pipefail
cd "$(dirname "$0")/../.."
export ORVANE_STACK_DIR=${ORVANE_STACK_DIR:-$(mktemp -d /tmp/orvane-stack-XXXXXX)}
export ORVANE_HTTP_PORT=${ORVANE_HTTP_PORT:-$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
mkdir -p "$ORVANE_STACK_DIR"
stack=$ORVANE_STACK_DIR

keys=("$@")
[ ${#keys[@]} -gt 0 ] || keys=(companyTryOut companyFreeze companyLoss companyReportPermissionClose companyRemind
  oneMinute getLzProductList getLzProductDetail getLzProductPriceProduct getLzProductPriceData sendEmail
  freeViewerDetail)

count() { find "$1" -maxdepth 1 -type f -name "$2" 2>/dev/null | wc -l; }
lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
failed=0
for key in "${keys[@]}"; do
  before_report=$(count "$stack/mail/report" '*.eml')
  before_alert=$(count "$stack/mail/alert" '*.eml')
  before_wx=$(lines "$stack/wechat/messages.jsonl")
  start=$(date +%s)
  if bash scripts/run-local.sh run "$key" >"$stack/smoke-$key.out" 2>&1; then status=ok; else status="exit $?"; fi
  took=$(($(date +%s) - start))
  report=$(($(count "$stack/mail/report" '*.eml') - before_report))
  alert=$(($(count "$stack/mail/alert" '*.eml') - before_alert))
  wx=$(($(lines "$stack/wechat/messages.jsonl") - before_wx))
  printf '%-30s %-8s %4ss  report mails %d, alert mails %d, WeChat messages %d\n' "$key" "$status" "$took" \
    "$report" "$alert" "$wx"
  [ "$status" = ok ] || { failed=1; tail -n 20 "$stack/smoke-$key.out"; }
  [ "$alert" -eq 0 ] || failed=1
done
echo "stack folder: $stack"
exit "$failed"
