#!/usr/bin/env bash
# Unpacks Debian packages of another architecture into a folder of their
# own, for a cross build and its emulated tests: the target's mimalloc 3,
# Google Benchmark, libbsd and mimalloc 2 (the heap tests), and optionally
# an interpreter with NumPy and pytest (the Python binding under emulation).
# Nothing is installed on this machine: the packages come through a
# private, throw-away apt configuration for that one architecture, from the
# Debian archive this machine already uses and verified with its keyring
# (scripts/install-mimalloc.sh --print-archive finds both), and are unpacked
# with dpkg-deb -x. The machine's own sources, package lists, architectures
# and dpkg database stay as they are. Safe to run again: a set already
# unpacked is not fetched twice.
#
#   scripts/fetch-target-packages.sh ARCH              the build's set (ARCH: arm64)
#   scripts/fetch-target-packages.sh ARCH --python     and Python 3 with NumPy and pytest
#
# The folder is /var/cache/korvel-targets/ARCH (KORVEL_TARGET_ROOT picks
# another): the build's packages in it, the interpreter and everything it
# needs, C library included, in its python/ folder, which an emulator can
# take as the target's root.
set -euo pipefail

arch=${1:?usage: fetch-target-packages.sh ARCH [--python]}
want_python=0
[[ ${2:-} == --python ]] && want_python=1
root=${KORVEL_TARGET_ROOT:-/var/cache/korvel-targets/$arch}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Each set: the release it comes from and its packages. mimalloc 3 is
# Debian 13's (Debian 12 has only 2.0.9), the rest Debian 12's, like the
# machine's own.
build_sets=(
  "trixie libmimalloc3 libmimalloc-dev"
  "bookworm libbenchmark1debian libbenchmark-dev libbsd0 libbsd-dev libmd0 libmd-dev"
  "bookworm libmimalloc2.0"
)
python_set="bookworm python3 python3-numpy python3-pytest"

if [[ $(id -u) -ne 0 ]]; then
  echo "fetch-target-packages: as root run: bash $here/fetch-target-packages.sh $*" >&2
  exit 1
fi
read -r uri keyring < <(bash "$here/install-mimalloc.sh" --print-archive) ||
  { echo "fetch-target-packages: no Debian archive with a main component in this machine's apt sources" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# fetch SUITE DEST MODE PACKAGE...: the packages of `arch` from SUITE into
# DEST; MODE "alone" takes just them, "closure" them and everything they
# depend on (resolved as if nothing were installed).
fetch() {
  local suite=$1 dest=$2 mode=$3 state=$work/$1-$3
  shift 3
  mkdir -p "$state/lists/partial" "$state/archives/partial" "$state/debs"
  chown -R _apt "$state" 2>/dev/null || true
  cat >"$state/target.sources" <<SRC
Types: deb
URIs: $uri
Suites: $suite
Components: main
Architectures: $arch
Signed-By: $keyring
SRC
  local apt_private=(
    -o Dir::Etc::sourcelist="$state/target.sources"
    -o Dir::Etc::sourceparts=/nonexistent
    -o Dir::State::Lists="$state/lists"
    -o Dir::State::status=/dev/null
    -o Dir::Cache::archives="$state/archives"
    -o APT::Architecture="$arch"
    -o APT::Architectures::="$arch"
    -o APT::Get::List-Cleanup=false
  )
  apt-get "${apt_private[@]}" update -qq
  if [[ $mode == closure ]]; then
    apt-get "${apt_private[@]}" install -qq -y --download-only --no-install-recommends "$@" >/dev/null
    mv "$state"/archives/*.deb "$state/debs/"
  else
    (cd "$state/debs" && apt-get "${apt_private[@]}" download -qq "$@")
  fi
  mkdir -p "$dest"
  local deb
  for deb in "$state"/debs/*.deb; do dpkg-deb -x "$deb" "$dest"; done
  ls "$state"/debs >>"$dest/.fetched"
}

if [[ ! -f $root/.fetched ]]; then
  rm -rf "$root.partial"
  for set in "${build_sets[@]}"; do
    read -r -a words <<<"$set"
    fetch "${words[0]}" "$root.partial" alone "${words[@]:1}"
  done
  # Linker scripts (libbsd.so) name their libraries by absolute paths,
  # which the cross linker would look for in its own root: they name the
  # unpacked files instead.
  for script in "$root".partial/usr/lib/*/*.so; do
    [[ -f $script && ! -L $script ]] && [[ $(head -c 4 "$script") != $'\x7fELF' ]] || continue
    sed -i -E "s#([ (])/((usr/)?lib/)#\1$root/\2#g" "$script"
  done
  [[ -d $root/python ]] && mv "$root/python" "$root.partial/python"
  rm -rf "$root" && mv "$root.partial" "$root"
  echo "the $arch packages of the build unpacked into $root"
fi
if ((want_python)) && [[ ! -f $root/python/.fetched ]]; then
  read -r -a words <<<"$python_set"
  rm -rf "$root/python.partial"
  fetch "${words[0]}" "$root/python.partial" closure "${words[@]:1}"
  # What the packages' scripts would have set up and dpkg-deb -x does not:
  # the alternatives that give NumPy's BLAS and LAPACK their plain names.
  for library in "$root"/python.partial/usr/lib/*/blas/libblas.so.3 "$root"/python.partial/usr/lib/*/lapack/liblapack.so.3; do
    ln -sfn "$(basename "$(dirname "$library")")/$(basename "$library")" "$(dirname "$(dirname "$library")")/"
  done
  rm -rf "$root/python" && mv "$root/python.partial" "$root/python"
  echo "Python 3 with NumPy and pytest for $arch unpacked into $root/python"
fi
