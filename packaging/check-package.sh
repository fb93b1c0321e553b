#!/usr/bin/env bash
# Builds the Debian package from a build folder whose binary is already built and checks what it
# installs and runs: the binary on PATH, the systemd unit, the sample configuration, the schema, the
# maintainer scripts that create the service's user.
#   check-package.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: check-package.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
out=$(mktemp -d /tmp/orvane-package-XXXXXX)
trap 'rm -rf "$out"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$out" -maxdepth 1 -name 'orvane-task_*.deb' | head -n 1)
[ -n "$deb" ] || fail "no orvane-task_*.deb in $out"

contents=$(dpkg-deb -c "$deb" | awk '{print $1, $NF}')
expect() {  # MODE-PREFIX PATH
  grep -qE "^$1[^ ]* \./$2\$" <<<"$contents" || fail "$deb lacks $2 ($1...); it holds:"$'\n'"$contents"
}
expect -rwxr-xr-x usr/bin/orvane-task
expect -rw-r--r-- lib/systemd/system/orvane-task.service
expect -rw-r--r-- etc/orvane-task/app.conf.sample
for schema in "$(dirname "$0")"/../db/*.sql; do
  expect -rw-r--r-- "usr/share/orvane-task/db/$(basename "$schema")"
done

control=$(mktemp -d "$out/control-XXXXXX")
dpkg-deb -e "$deb" "$control"
for script in postinst prerm postrm; do
  [ -x "$control/$script" ] || fail "$deb has no executable $script"
done
grep -q 'adduser --system' "$control/postinst" || fail "postinst does not create the service user"
grep -qx '/etc/orvane-task/app.conf.sample' "$control/conffiles" || fail "the sample is not a conffile"
fields=$(dpkg-deb -f "$deb" Package Version Depends)
grep -q '^Package: orvane-task$' <<<"$fields" || fail "wrong package name: $fields"
grep -q '^Depends: .*libmariadb3' <<<"$fields" || fail "the dependencies miss the client library: $fields"

# The unit the package holds is the hardened one.
unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./lib/systemd/system/orvane-task.service)
for line in User=orvane-task ProtectSystem=strict PrivateTmp=yes NoNewPrivileges=yes \
  WorkingDirectory=/var/lib/orvane-task ReadWritePaths=/var/lib/orvane-task Restart=on-failure \
  ExecStart=/usr/bin/orvane-task; do
  grep -qx "$line" <<<"$unit" || fail "the unit lacks $line"
done
echo "check-package: $(basename "$deb") holds what it should"
