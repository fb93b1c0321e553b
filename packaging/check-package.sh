#!/usr/bin/env bash
# Builds the Debian package from a build folder whose binary is already built and checks what it
# installs and runs: the binary on PATH, the systemd unit, the sample configuration, the schemas, the
# manual page, the copyright file and changelog, the maintainer scripts that create the service's
# user. When lintian is installed (scripts/install.sh installs it), the package must pass it without
# an error or a warning. Then an install under a prefix of its own must stay under it and name its own
# binary in the unit.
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
for schema in default rddp edb; do
  expect -rw-r--r-- "usr/share/orvane-task/db/$schema.sql"
done
expect -rw-r--r-- usr/share/man/man1/orvane-task.1.gz
expect -rw-r--r-- usr/share/doc/orvane-task/copyright
expect -rw-r--r-- usr/share/doc/orvane-task/changelog.Debian.gz

control=$(mktemp -d "$out/control-XXXXXX")
dpkg-deb -e "$deb" "$control"
for script in postinst prerm postrm; do
  [ -x "$control/$script" ] || fail "$deb has no executable $script"
done
grep -q 'adduser --system' "$control/postinst" || fail "postinst does not create the service user"
# adduser is given a home that exists already.
folder=$(grep -n 'install -d .*/var/lib/orvane-task' "$control/postinst" | head -n 1 | cut -d: -f1)
user=$(grep -n 'adduser --system' "$control/postinst" | head -n 1 | cut -d: -f1)
if [ -z "$folder" ] || [ "$folder" -ge "$user" ]; then
  fail "postinst does not create /var/lib/orvane-task before the user"
fi
grep -qx '/etc/orvane-task/app.conf.sample' "$control/conffiles" || fail "the sample is not a conffile"
fields=$(dpkg-deb -f "$deb" Package Version Depends Maintainer)
grep -q '^Package: orvane-task$' <<<"$fields" || fail "wrong package name: $fields"
grep -q '^Depends: .*libmariadb3' <<<"$fields" || fail "the dependencies miss the client library: $fields"
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/orvane-task/changelog.Debian.gz | gzip -dc |
  head -n 1 | grep -qF "orvane-task ($version) " || fail "the changelog's latest entry is not version $version"

# The unit the package holds is the hardened one, and names the package's paths.
unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./lib/systemd/system/orvane-task.service)
for line in User=orvane-task ProtectSystem=strict PrivateTmp=yes NoNewPrivileges=yes \
  WorkingDirectory=/var/lib/orvane-task ReadWritePaths=/var/lib/orvane-task Restart=on-failure \
  RestartPreventExitStatus=2 ExecStart=/usr/bin/orvane-task \
  Environment=ORVANE_CONFIG_FILE=/etc/orvane-task/app.conf; do
  grep -qx "$line" <<<"$unit" || fail "the unit lacks $line"
done
! grep -q '@' <<<"$(grep -v '^SystemCallFilter=' <<<"$unit")" || fail "the unit has an unfilled @NAME@"

if command -v lintian >/dev/null; then
  # An E or a W fails; an I (such as the hardening notes of an unoptimised test build) is shown only.
  if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1; then
    cat "$out/lintian.log" >&2
    fail "lintian reports errors or warnings on $(basename "$deb")"
  fi
  # lintian's note that it runs as root says nothing of the package.
  grep -v 'running with root privileges' "$out/lintian.log" | sed 's/^/check-package: lintian: /' || true
else
  echo "check-package: lintian is not installed (scripts/install.sh installs it); the package was not linted"
fi

# An install under another prefix stays there, and its unit starts the binary it put in place. It goes
# into a DESTDIR, so that one that does not keep to its prefix writes nothing on this machine (the
# manifest lists the paths without it).
prefix=$out/prefix
root=$out/destdir
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$out/install.log" 2>&1 ||
  { cat "$out/install.log" >&2; fail "cmake --install --prefix failed"; }
outside=$(grep -vF -- "$prefix/" "$build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "cmake --install --prefix $prefix wrote outside it:"$'\n'"$outside"
[ -x "$root$prefix/bin/orvane-task" ] || fail "no $prefix/bin/orvane-task"
[ -f "$root$prefix/etc/orvane-task/app.conf.sample" ] || fail "no $prefix/etc/orvane-task/app.conf.sample"
unit=$root$prefix/lib/systemd/system/orvane-task.service
[ -f "$unit" ] || fail "no $prefix/lib/systemd/system/orvane-task.service"
grep -qx "ExecStart=$prefix/bin/orvane-task" "$unit" || fail "the unit of $prefix does not start $prefix/bin/orvane-task"
grep -qx "Environment=ORVANE_CONFIG_FILE=$prefix/etc/orvane-task/app.conf" "$unit" ||
  fail "the unit of $prefix does not read $prefix/etc/orvane-task/app.conf"
echo "check-package: $(basename "$deb") holds what it should; an install under a prefix stays under it"
