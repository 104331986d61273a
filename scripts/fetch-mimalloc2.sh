#!/usr/bin/env bash
# Unpacks Debian 12's mimalloc 2.0.9 (libmimalloc2.0) into a cache folder
# for the test that preloads it into a host: korvel's heap must stay its own
# mimalloc 3 even then. Installing the package would remove mimalloc 3, so
# it is only downloaded (`apt-get download`, verified by apt like any
# package) and unpacked with dpkg-deb -x. Safe to run again.
#
#   scripts/fetch-mimalloc2.sh [DIR]    default /var/cache/korvel-tests/mimalloc2
set -euo pipefail

dir=${1:-/var/cache/korvel-tests/mimalloc2}
if compgen -G "$dir/usr/lib/*/libmimalloc.so.2*" >/dev/null; then
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
chown _apt "$work" 2>/dev/null || true
(cd "$work" && apt-get download -qq libmimalloc2.0)
mkdir -p "$dir"
dpkg-deb -x "$work"/libmimalloc2.0_*.deb "$dir"
echo "mimalloc 2 unpacked into $dir"
