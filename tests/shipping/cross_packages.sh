#!/usr/bin/env bash
# The aarch64 packages as an arm64 user meets them, checked on this x86-64
# machine: the tarball unpacked anywhere and the .deb's tree (dpkg-deb -x),
# each with its files in their places, all of them AArch64 objects, the jar
# carrying the linux-aarch64 natives; the .deb an arm64 package needing
# only libc6, its files in Debian's multiarch folder and korvel.pc naming
# /usr. In each tree a consumer program built with the cross compiler
# against the tree runs under the emulator, meshes a block to 36 records
# and has the tree's bundled heap mapped: korvel's sealed copy of it,
# /memfd:korvel-heap-DIGEST in its /proc/self/maps.
#
#   tests/shipping/cross_packages.sh TARBALL DEB
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tarball=$(realpath "${1:?usage: cross_packages.sh TARBALL DEB}") deb=$(realpath "${2:?usage: cross_packages.sh TARBALL DEB}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
triple=aarch64-linux-gnu
run_on_target() { "$repo/cmake/toolchains/run-emulated.sh" qemu-aarch64 "/usr/$triple" "$@"; }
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
  local name=$1 include=$2 lib=$3 jar=$4 file out digest
  for file in "$lib/libkorvel.so.1" "$lib/korvel/libmimalloc.so.3" "$lib/libkorvel_jni.so"; do
    [[ -f $file ]] || fail "$name has no $file"
    is_aarch64 "$file" || fail "$name: $file is not an AArch64 object"
  done
  python3 -m zipfile -l "$jar" | grep -q 'natives/linux-aarch64/libkorvel.so.1' ||
    fail "$name: the jar carries no linux-aarch64 natives"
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
for file in "$libdir/libkorvel.so.1" "$libdir/korvel/libmimalloc.so.3" "$libdir/libkorvel_jni.so"; do
  needed=$("$triple-readelf" -VW "$file" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n1)
  dpkg --compare-versions "$needed" le 2.34 || fail "$file needs GLIBC_$needed, past the Depends"
done
if stray=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep "^\./usr/lib/." | grep -v "^\./usr/lib/$triple/"); then
  fail "files outside /usr/lib/$triple: $stray"
fi
for file in "$libdir/pkgconfig/korvel.pc" "$libdir/cmake/korvel/korvelConfig.cmake"; do
  [[ -f $file ]] || fail "the .deb has no ${file#"$work/deb"}"
done
grep -qx 'prefix=/usr' "$libdir/pkgconfig/korvel.pc" && grep -q "^libdir=.*/lib/$triple\$" "$libdir/pkgconfig/korvel.pc" ||
  fail "korvel.pc names another prefix or libdir"
check_tree deb "$work/deb/usr/include" "$libdir" "$work/deb/usr/share/java/korvel.jar"
echo "cross packages: both aarch64 packages hold their files and serve an arm64 consumer under the emulator"
