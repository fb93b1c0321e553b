#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says; names the files that are not
# and exits 1. `scripts/check-format.sh --fix` formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed (scripts/install.sh)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
drift=()
for f in "${files[@]}"; do
  clang-format "$f" | cmp -s - "$f" || drift+=("$f")
done
if [ ${#drift[@]} -gt 0 ]; then
  printf 'check-format: not formatted as .clang-format says: %s\n' "${drift[@]}" >&2
  echo "check-format: ${#drift[@]} file(s); scripts/check-format.sh --fix formats them" >&2
  exit 1
fi
