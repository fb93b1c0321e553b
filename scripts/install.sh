#!/usr/bin/env bash
# Installs every Debian package the service needs to build, run and test. Idempotent; run as root.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates openssl dpkg-dev
  help2man lintian
  libmariadb-dev mariadb-server mariadb-client
  libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libxlsxwriter-dev libcpp-httplib-dev libmicrohttpd-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev lld clang-format
  python3 python3-aiosmtpd python3-openpyxl python3-prometheus-client
  chromium fonts-dejavu-core fonts-wqy-microhei
  tzdata
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install.sh: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
