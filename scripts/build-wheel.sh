#!/usr/bin/env bash
# Builds the Python wheel of a package build (scripts/package.sh runs it for
# build-package/ and build-package-aarch64/) into DIST:
#
#   scripts/build-wheel.sh BUILD DIST
#
# The wheel holds python/korvel, the build's libkorvel.so.1 (stripped, as in
# the other packages) and its bundled heap laid out as the heap loader
# wants it, korvel/libmimalloc.so.3 beside the library's own file:
#
#   korvel/__init__.py, korvel/_library.py
#   korvel/libkorvel.so.1
#   korvel/korvel/libmimalloc.so.3
#   korvel-VERSION.dist-info/  (LICENSE and mimalloc-LICENSE among it)
#
# Its tag is py3-none-PLATFORM: any Python 3 (the binding is ctypes, no
# extension module), and PLATFORM manylinux_2_Y_ARCH, where GLIBC_2.Y is the
# newest C library symbol version the two files need (readelf -V) and ARCH
# their machine. That tag promises the files need nothing but the C library
# (no other NEEDED entry), which is checked here too. Built with Debian's
# setuptools through python3-build, without an isolated environment: nothing
# is downloaded (scripts/install.sh wheel).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:?usage: build-wheel.sh BUILD DIST}")
dist=$(realpath -m "${2:?usage: build-wheel.sh BUILD DIST}")
fail() { echo "build-wheel: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The run-time files as the other packages have them (stripped), from the
# build's own install rules.
cmake --install "$build" --prefix "$work/tree" --component korvel_runtime --strip >/dev/null
library=$(find "$work/tree" -name 'libkorvel.so.1' -type l | head -n1)
[[ -n $library ]] || fail "$build installs no libkorvel.so.1"
library=$(realpath "$library")
heap=$(dirname "$library")/korvel/libmimalloc.so.3
[[ -f $heap ]] || fail "$build bundles no heap (configured with -DKORVEL_BUNDLE_MIMALLOC=OFF?)"

# A copy of python/ with the natives in the package folder. The folders and
# files are rwxr-xr-x and rw-r--r--: pip keeps only the execute bits of a
# wheel's files and gives the rest by the installing user's umask.
stage=$work/stage
mkdir -p "$stage/korvel/korvel"
cp "$repo/python/pyproject.toml" "$repo/LICENSE" "$stage/"
cp "$work/tree/share/doc/korvel/mimalloc-LICENSE" "$stage/"
cp "$repo"/python/korvel/*.py "$stage/korvel/"
cp "$library" "$stage/korvel/libkorvel.so.1"
cp "$heap" "$stage/korvel/korvel/libmimalloc.so.3"
chmod 755 "$stage/korvel" "$stage/korvel/korvel"
chmod 644 "$stage"/korvel/*.py "$stage/korvel/libkorvel.so.1" "$stage/korvel/korvel/libmimalloc.so.3"

natives=("$stage/korvel/libkorvel.so.1" "$stage/korvel/korvel/libmimalloc.so.3")
case $(readelf -hW "${natives[0]}" | sed -n 's/^ *Machine: *//p') in
  "Advanced Micro Devices X86-64") arch=x86_64 ;;
  AArch64) arch=aarch64 ;;
  *) fail "libkorvel.so.1 is for a machine with no wheel tag here" ;;
esac
for file in "${natives[@]}"; do
  needed=$(readelf -dW "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -vx 'libc\.so\.6\|ld-linux.*\.so\.[0-9]*' || true)
  [[ -z $needed ]] || fail "$(basename "$file") needs $needed besides the C library: no manylinux tag fits"
done
glibc=$(readelf -VW "${natives[@]}" | grep -o 'GLIBC_2\.[0-9]*' | sort -uV | tail -n1)
[[ -n $glibc ]] || fail "no GLIBC symbol version found in the natives"
platform=manylinux_2_${glibc#GLIBC_2.}_$arch

# setuptools reads the platform tag from the copy's setup.cfg; its build
# writes only inside the copy.
printf '[bdist_wheel]\nplat_name = %s\n' "$platform" > "$stage/setup.cfg"
mkdir -p "$dist"
/usr/bin/python3 -m build --no-isolation --wheel --outdir "$work/out" "$stage" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the wheel's build failed"; }
wheel=$(echo "$work"/out/*.whl)
[[ $(basename "$wheel") == korvel-*-py3-none-$platform.whl ]] || fail "setuptools wrote $(basename "$wheel")"
cp "$wheel" "$dist/"
echo "$dist/$(basename "$wheel")"
