#!/usr/bin/env bash
# The aarch64 packages as an arm64 user meets them, checked on this x86-64
# machine: the tarball unpacked anywhere and the .deb's tree (dpkg-deb -x),
# each with its files in their places, all of them AArch64 objects, the jar
# carrying the linux-aarch64 natives; the .deb an arm64 package needing
# only libc6, its files in Debian's multiarch folder and korvel.pc naming
# /usr. In each tree a consumer program built with the cross compiler
# against the tree runs under the emulator, meshes a block to 36 records
# and has the tree's bundled heap mapped: korvel's sealed copy of it,
# /memfd:korvel-heap-DIGEST in its /proc/self/maps. The wheel, unpacked as
# pip lays it out, holds the package with its library and heap for aarch64,
# and the target's Python (Debian's arm64 python3 and NumPy, unpacked by
# scripts/fetch-target-packages.sh) meshes a block through it with that
# heap mapped, no KORVEL_LIBRARY set.
#
#   tests/shipping/cross_packages.sh [--no-java] TARBALL DEB [WHEEL]
# --no-java: packages built without the Java binding (no jar, no JNI library).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
usage="usage: cross_packages.sh [--no-java] TARBALL DEB [WHEEL]"
java=1
[[ ${1:-} == --no-java ]] && { java=0; shift; }
tarball=$(realpath "${1:?$usage}") deb=$(realpath "${2:?$usage}")
wheel=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
triple=aarch64-linux-gnu
run_on_target() { "$repo/cmake/toolchains/run-emulated.sh" qemu-aarch64 "/usr/$triple" "$@"; }
# The target's Python, from the root it was unpacked into (its own C library among it).
run_emulated_python() { local root=$1; shift; "$repo/cmake/toolchains/run-emulated.sh" qemu-aarch64 "$root" "$root/usr/bin/python3" "$@"; }
fail() { echo "FAIL $*" >&2; exit 1; }

cat >"$work/consumer.c" <<'C'
/* Meshes one block and says whether the heap this process mapped is the
 * sealed copy korvel makes of the bundled file whose SHA-256 is argv[1]. */
#include <korvel.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    static uint8_t section[KORVEL_SECTION_BYTES];
    static korvel_face_vertex mesh[KORVEL_MAX_SECTION_VERTICES];
    char line[4096], wanted[128];
    int mapped = 0;
    FILE *maps;
    if (argc != 2) return 2;
    section[0] = 1;
    printf("%d records\n", (int)korvel_mesh_chunk_section(section, mesh, KORVEL_MAX_SECTION_VERTICES));
    snprintf(wanted, sizeof wanted, "/memfd:korvel-heap-%s (deleted)", argv[1]);
    maps = fopen("/proc/self/maps", "r");
    while (maps != NULL && fgets(line, sizeof line, maps) != NULL)
        if (strstr(line, wanted) != NULL) mapped = 1;
    if (maps != NULL) fclose(maps);
    printf("%s\n", mapped ? "the bundled heap is mapped" : "no bundled heap mapped");
    return 0;
}
C

is_aarch64() { "$triple-readelf" -hW "$1" | grep -q 'Machine: *AArch64'; }

# check_tree NAME INCLUDE_DIR LIB_DIR JAR: the files, then the consumer.
check_tree() {
  local name=$1 include=$2 lib=$3 jar=$4 file out digest natives=()
  natives=("$lib/libkorvel.so.1" "$lib/korvel/libmimalloc.so.3")
  ((java)) && natives+=("$lib/libkorvel_jni.so")
  for file in "${natives[@]}"; do
    [[ -f $file ]] || fail "$name has no $file"
    is_aarch64 "$file" || fail "$name: $file is not an AArch64 object"
  done
  if ((java)); then
    python3 -m zipfile -l "$jar" | grep -q 'natives/linux-aarch64/libkorvel.so.1' ||
      fail "$name: the jar carries no linux-aarch64 natives"
  else
    [[ ! -e $jar && ! -e $lib/libkorvel_jni.so ]] || fail "$name has the Java binding, built without it"
  fi
  digest=$(sha256sum "$lib/korvel/libmimalloc.so.3" | cut -c1-64)
  "$triple-gcc" -std=c11 -Wall -Wextra -Werror "$work/consumer.c" -I"$include" -L"$lib" -lkorvel \
    -Wl,-rpath,"$lib" -o "$work/$name-consumer"
  out=$(run_on_target "$work/$name-consumer" "$digest")
  [[ $out == *"36 records"* ]] || fail "$name: the consumer printed: $out"
  [[ $out == *"the bundled heap is mapped"* ]] || fail "$name: the consumer printed: $out"
  echo "ok   $name: an arm64 consumer meshed a block to 36 records with the tree's heap mapped"
}

echo "== the tarball"
mkdir -p "$work/tarball" && tar -xzf "$tarball" -C "$work/tarball"
tree=$(echo "$work"/tarball/korvel-*)
check_tree tarball "$tree/include" "$tree/lib" "$tree/share/java/korvel.jar"

echo "== the .deb"
[[ $(dpkg-deb -f "$deb" Architecture) == arm64 ]] || fail "the .deb is not arm64"
[[ $(dpkg-deb -f "$deb" Depends) == "libc6 (>= 2.34)" ]] || fail "the .deb depends on $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -x "$deb" "$work/deb"
libdir=$work/deb/usr/lib/$triple
# The Depends covers every C library symbol version the files need.
for file in "$libdir/libkorvel.so.1" "$libdir/korvel/libmimalloc.so.3" "$libdir"/libkorvel_jni.so; do
  [[ -e $file ]] || continue
  needed=$("$triple-readelf" -VW "$file" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n1)
  dpkg --compare-versions "$needed" le 2.34 || fail "$file needs GLIBC_$needed, past the Depends"
done
if stray=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep "^\./usr/lib/." | grep -v "^\./usr/lib/\($triple\|python3/dist-packages/korvel\)/" |
               grep -vx '\./usr/lib/python3/\(dist-packages/\)\{0,1\}'); then
  fail "files outside /usr/lib/$triple: $stray"
fi
for file in "$libdir/pkgconfig/korvel.pc" "$libdir/cmake/korvel/korvelConfig.cmake"; do
  [[ -f $file ]] || fail "the .deb has no ${file#"$work/deb"}"
done
grep -qx 'prefix=/usr' "$libdir/pkgconfig/korvel.pc" && grep -q "^libdir=.*/lib/$triple\$" "$libdir/pkgconfig/korvel.pc" ||
  fail "korvel.pc names another prefix or libdir"
check_tree deb "$work/deb/usr/include" "$libdir" "$work/deb/usr/share/java/korvel.jar"
# The Python package's link to the library, which stays inside the package.
[[ $(readlink "$work/deb/usr/lib/python3/dist-packages/korvel/libkorvel.so.1") == "../../../$triple/libkorvel.so.1" ]] ||
  fail "the .deb's Python package does not link to /usr/lib/$triple/libkorvel.so.1"

if [[ -n $wheel ]]; then
  echo "== the wheel"
  [[ $(basename "$wheel") == korvel-*-py3-none-manylinux_2_*_aarch64.whl ]] || fail "the wheel is tagged $(basename "$wheel")"
  python3 -m zipfile -e "$wheel" "$work/site"
  package=$work/site/korvel
  for file in "$package/libkorvel.so.1" "$package/korvel/libmimalloc.so.3"; do
    [[ -f $file ]] || fail "the wheel has no ${file#"$work/site/"}"
    is_aarch64 "$file" || fail "the wheel's ${file#"$work/site/"} is not an AArch64 object"
  done
  digest=$(sha256sum "$package/korvel/libmimalloc.so.3" | cut -c1-64)
  python=${KORVEL_TARGET_ROOT:-/var/cache/korvel-targets/arm64}/python
  out=$(cd "$work" && unset KORVEL_LIBRARY && export PYTHONPATH="$work/site" PYTHONDONTWRITEBYTECODE=1 &&
        run_emulated_python "$python" -c '
import sys
import numpy as np
import korvel
section = np.zeros(4096, np.uint8)
section[0] = 1
print(len(korvel.mesh_section(section)), "records")
heaps = {line.split()[-2] for line in open("/proc/self/maps") if "korvel-heap" in line}
print("the bundled heap is mapped" if heaps == {"/memfd:korvel-heap-" + sys.argv[1]} else "heaps: %s" % heaps)
' "$digest")
  [[ $out == *"36 records"* && $out == *"the bundled heap is mapped"* ]] || fail "the wheel's package printed: $out"
  echo "ok   wheel: the target's Python meshed a block to 36 records through the wheel's library, its heap mapped"
fi
echo "cross packages: the aarch64 packages hold their files and serve an arm64 consumer under the emulator"
