#!/usr/bin/env bash
# Peak resident memory and wall time of the weekly workbook tasks at two sizes of the week:
# `orvane-task run freeViewerDetail` and `orvane-task run sendEmail` (its three workbooks), each a
# child of /usr/bin/time -v, against a throwaway MariaDB (scripts/local-db.sh) holding 1,000 and
# then 300,000 generated report views in the last seven days.
#   bash bench/workbooks_rss.sh path/to/orvane-task [path/to/earlier/orvane-task] [rounds]
# Given an earlier binary (an optimised build of the tree before the change), both run in turns
# against the same rows and the earlier one's figures stand beside as the floor for the wall time.
# Prints each run's peak RSS at both sizes, the difference (goal: within 10 MB) and the medians and
# ranges of the wall times (goal: at most 1.1x the earlier binary's).
#
# The week: half the views are of research reports (five types), half of platform reports; one user
# per ten views of paying customers, and as many potential customers registered in the week. The
# report mailbox points at a closed port: each mail fails at once and its workbook stays, which the
# bench removes; the memory figures are the tasks' reading and writing, not the mail's.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:?usage: workbooks_rss.sh orvane-task [earlier-orvane-task] [rounds]}")
earlier=${2:+$(realpath "$2")}
rounds=${3:-3}
# The two sizes; other ones only to try the bench out quickly.
small_size=${WORKBOOK_BENCH_SMALL:-1000} large_size=${WORKBOOK_BENCH_LARGE:-300000}
dir=$(mktemp -d /tmp/orvane-workbooks-XXXXXX)
cleanup() {
  bash "$here/scripts/local-db.sh" stop "$dir/db" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

eval "$(bash "$here/scripts/local-db.sh" start "$dir/db" 2>/dev/null)"
db() { mariadb -h127.0.0.1 -P"$ORVANE_TEST_MYSQL_PORT" -u"$ORVANE_TEST_MYSQL_USER" -p"$ORVANE_TEST_MYSQL_PASSWORD" "$@"; }
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

mkdir -p "$dir/work/conf"
{
  printf 'RunMode = prod\nhttpaddr = 127.0.0.1\nhttpport = %s\nrun_mode = test\n[test]\n' "$(free_port)"
  for alias in "" _rddp _edb; do
    echo "mysql_url${alias} = ${ORVANE_TEST_MYSQL_USER}:${ORVANE_TEST_MYSQL_PASSWORD}@tcp(127.0.0.1:${ORVANE_TEST_MYSQL_PORT})/orvane${alias}?charset=utf8mb4&loc=Local&parseTime=true"
  done
  echo "report_smtp_host = 127.0.0.1:$(free_port)"
  echo "report_mail_user = bench@example.com"
  echo "report_mail_password = not-used"
  echo "report_mail_to = a@example.com"
} >"$dir/work/conf/app.conf"

# The week of `views` report views, ending now.
generate() {
  local views=$1 users=$(($1 / 10)) half=$(($1 / 2))
  db orvane <<SQL
DELETE FROM company; DELETE FROM wx_user; DELETE FROM user_view_history; DELETE FROM research_report;
DELETE FROM research_report_type; DELETE FROM report_chapter_type;
DELETE FROM orvane_rddp.report; DELETE FROM orvane_rddp.report_view_record;
INSERT INTO company (company_id, company_name, type) VALUES (1, '潜在客户', 4);
INSERT INTO company (company_id, company_name, type) SELECT seq + 1, CONCAT('客户公司', seq), 1 FROM seq_1_to_50;
INSERT INTO wx_user (user_id, real_name, mobile, company_id, open_id, created_time, apply_method)
  SELECT seq, CONCAT('用户', seq), CONCAT('138', LPAD(seq, 8, '0')), 2 + seq % 50, IF(seq % 3 = 0, NULL, CONCAT('o', seq)),
         NOW() - INTERVAL 400 DAY, 1 FROM seq_1_to_${users};
INSERT INTO wx_user (user_id, real_name, mobile, note, company_id, created_time, apply_method)
  SELECT 1000000 + seq, CONCAT('潜客', seq), CONCAT('139', LPAD(seq, 8, '0')), CONCAT('意向公司', seq), 1,
         NOW() - INTERVAL (seq % 600000) SECOND, 1 FROM seq_1_to_${users};
INSERT INTO research_report (research_report_id, research_report_name, report_variety, type)
  SELECT seq, CONCAT('研究报告第', seq, '期'), CONCAT('品种', seq % 20), ELT(1 + seq % 5, 'day', 'week', 'two_week', 'month', 'other')
  FROM seq_1_to_500;
INSERT INTO report_chapter_type (report_chapter_type_id, report_chapter_type_name) SELECT seq, CONCAT('章节', seq) FROM seq_1_to_20;
INSERT INTO research_report_type (research_report_type_id, research_report_id, type_id) SELECT seq, seq, 1 + seq % 20 FROM seq_1_to_250;
INSERT INTO user_view_history (user_id, research_report_id, research_report_type_id, created_time)
  SELECT 1 + seq % ${users}, 1 + seq % 500, 1 + seq % 500, NOW() - INTERVAL (seq % 600000) SECOND FROM seq_1_to_${half};
INSERT INTO orvane_rddp.report (id, title, classify_name_second, create_time)
  SELECT seq, CONCAT('日度点评第', seq, '期'), CONCAT('分类', seq % 10), NOW() - INTERVAL seq DAY FROM seq_1_to_300;
INSERT INTO orvane_rddp.report_view_record (user_id, report_id, create_time)
  SELECT 1 + seq % ${users}, 1 + seq % 300, NOW() - INTERVAL (seq % 600000) SECOND FROM seq_1_to_${half};
SQL
}

# One run of `task` by `bin`: "KiB seconds".
measure() {
  local bin=$1 task=$2
  rm -f "$dir/work"/*.xlsx
  local start end
  start=$(date +%s%N)
  (cd "$dir/work" && /usr/bin/time -v -o "$dir/time.txt" "$bin" run "$task" >"$dir/run.out" 2>&1) || {
    echo "run $task failed:" >&2
    cat "$dir/run.out" >&2
    exit 1
  }
  end=$(date +%s%N)
  if grep -q "^crete .* err:" "$dir/run.out"; then
    echo "run $task reported a failure:" >&2
    cat "$dir/run.out" >&2
    exit 1
  fi
  # What was written, shown once per size and task: the saved workbooks and their sizes.
  (cd "$dir/work" && stat -c '%n %s bytes' ./*.xlsx | sed 's|^\./||' | sed 's/[0-9]\{14\}\.xlsx/….xlsx/') >"$dir/written"
  rm -rf "$dir/kept.$bin_index" && mkdir -p "$dir/kept.$bin_index" && cp "$dir/work"/*.xlsx "$dir/kept.$bin_index/"
  awk -v ns=$((end - start)) '/Maximum resident set size/ { kib = $NF } END { print kib, ns / 1e9 }' "$dir/time.txt"
}

# "median (min-max)" of numbers.
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f (%.3f-%.3f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

bins=("$binary")
[[ -n "$earlier" ]] && bins+=("$earlier")
echo "workbook tasks, $rounds rounds per binary and size, the binaries in turns; peak RSS of the child (KiB), wall time (s)"
for size in $small_size $large_size; do
  generate "$size"
  for task in freeViewerDetail sendEmail; do
    declare -A rss=() wall=()
    for ((r = 0; r < rounds; r++)); do
      for b in "${!bins[@]}"; do
        bin_index=$b
        read -r kib secs < <(measure "${bins[$b]}" "$task")
        rss[$b]+="$kib "
        wall[$b]+="$secs "
      done
    done
    # Both binaries' workbooks hold the same parts, byte for byte, but for the creation time (and the
    # order of rows that tie in their query's order).
    [[ -n "$earlier" ]] && /usr/bin/python3 - "$dir/kept.0" "$dir/kept.1" <<'PY'
import os, re, sys, zipfile
def parts(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        with zipfile.ZipFile(os.path.join(folder, name)) as z:
            for entry in z.namelist():
                if entry != "docProps/core.xml":
                    out[(re.sub(r"[0-9]{14}", "", name), entry)] = z.read(entry)
    return out
# A sheet's rows with their numbers taken out, as a sorted list: the user list's query orders by the
# company name alone, and the server hands users of one company over in any order (the same build run
# twice differs there too), so such a sheet is the same when it holds the same rows.
def rows(xml):
    found = re.findall(rb"<row[^>]*>.*?</row>", xml, re.S)
    return sorted(re.sub(rb' r="[A-Z]*[0-9]+"', b"", r) for r in found), re.sub(rb"<row[^>]*>.*?</row>", b"", xml, flags=re.S)
a, b = parts(sys.argv[1]), parts(sys.argv[2])
differ = [k for k in sorted(set(a) | set(b)) if a.get(k) != b.get(k)]
reordered = [k for k in differ if k in a and k in b and k[1].startswith("xl/worksheets/") and rows(a[k]) == rows(b[k])]
if not differ:
    verdict = "yes"
elif len(reordered) == len(differ):
    verdict = "yes, but for the order of rows that tie in their query's order (" + ", ".join(f"{k[0]}:{k[1]}" for k in reordered) + ")"
else:
    verdict = "NO: " + ", ".join(f"{k[0]}:{k[1]}" for k in differ if k not in reordered)
print("  same workbook contents as the earlier binary:", verdict)
PY
    echo "  written: $(tr '\n' ';' <"$dir/written")"
    for b in "${!bins[@]}"; do
      label=$([[ $b -eq 0 ]] && echo "this build" || echo "earlier  ")
      m=$(tr ' ' '\n' <<<"${rss[$b]}" | grep . | median)
      echo "$m" >"$dir/rss.$b.$task.$size"
      echo "$(tr ' ' '\n' <<<"${wall[$b]}" | grep . | median)" >"$dir/wall.$b.$task.$size"
      printf '%7d views  %-16s %s  peak RSS %7.2f MiB  wall %s s\n' "$size" "$task" "$label" "$(awk -v k="$m" 'BEGIN { print k / 1024 }')" \
        "$(tr ' ' '\n' <<<"${wall[$b]}" | grep . | spread)"
    done
    unset rss wall
  done
done

echo "summary (medians):"
for task in freeViewerDetail sendEmail; do
  for b in "${!bins[@]}"; do
    label=$([[ $b -eq 0 ]] && echo "this build" || echo "earlier")
    small=$(cat "$dir/rss.$b.$task.$small_size") large=$(cat "$dir/rss.$b.$task.$large_size")
    awk -v s="$small" -v l="$large" -v ss="$small_size" -v ls="$large_size" -v t="$task" -v b="$label" 'BEGIN {
      d = (l - s) / 1024; printf "  %-16s %-10s peak RSS %d views: %.2f MiB  %d views: %.2f MiB  difference: %+.2f MiB  (goal within 10 MB: %s)\n",
        t, b, ss, s / 1024, ls, l / 1024, d, (l - s) * 1024 <= 10e6 ? "met" : "not met" }'
  done
  if [[ -n "$earlier" ]]; then
    for size in $small_size $large_size; do
      awk -v n="$(cat "$dir/wall.0.$task.$size")" -v o="$(cat "$dir/wall.1.$task.$size")" -v t="$task" -v z="$size" 'BEGIN {
        r = o > 0 ? n / o : 0; printf "  %-16s wall at %d views: %.3f s against the earlier %.3f s: %.2fx  (goal <= 1.10x: %s)\n",
          t, z, n, o, r, r <= 1.1 ? "met" : "not met" }'
    done
  fi
done
