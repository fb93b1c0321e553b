#!/usr/bin/env bash
# Installs everything, builds, starts a throwaway MariaDB on loopback and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

db_dir=$(mktemp -d /tmp/orvane-testdb-XXXXXX)
cleanup() { bash scripts/local-db.sh stop "$db_dir" >/dev/null 2>&1 || true; rm -rf "$db_dir"; }
trap cleanup EXIT
# local-db.sh prints the export lines that tell the tests where the server is.
eval "$(bash scripts/local-db.sh start "$db_dir")"

ctest --test-dir build --output-on-failure -j "$(nproc)"
