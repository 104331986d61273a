#!/usr/bin/env bash
# Unpacks Debian's source of Google Benchmark (the source package
# `benchmark`, which the machine's libbenchmark-dev is built from) into a
# cache folder, for the Windows build of korvel_bench: Debian ships no
# MinGW build of the library, so bench/CMakeLists.txt builds this source
# for the target. The source comes through a private, throw-away apt
# configuration with a deb-src entry for the Debian archive and release this
# machine already uses (the URI and keyring of its own apt sources, as
# scripts/install-mimalloc.sh --print-archive finds them); apt checks every
# file against the archive's signed index, and the machine's own sources and
# package lists stay as they are. Safe to run again.
#
#   scripts/fetch-benchmark-source.sh [DIR]   default /var/cache/korvel-tests/benchmark-source
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=${1:-/var/cache/korvel-tests/benchmark-source}
if [[ -f $dir/CMakeLists.txt ]]; then
  exit 0
fi
read -r uri keyring < <(bash "$here/install-mimalloc.sh" --print-archive)
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
[[ -n $release && -r $keyring ]] || { echo "fetch-benchmark-source: no Debian release or keyring here" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/private-apt.sh"
private_apt "$work" deb-src "$release" "$uri" "$keyring" "$work/source"
apt-get "${apt_private[@]}" update -qq
(cd "$work/source" && apt-get "${apt_private[@]}" source --download-only -qq benchmark)
# The files' hashes were checked by apt against the signed index; the .dsc's
# own signature needs Debian's developer keyring, which is not here.
dpkg-source --no-check -x "$work"/source/benchmark_*.dsc "$work/unpacked" >/dev/null
mkdir -p "$(dirname "$dir")"
rm -rf "$dir"
mv "$work/unpacked" "$dir"
echo "Google Benchmark's source ($(basename "$work"/source/benchmark_*.dsc .dsc)) unpacked into $dir"
