#!/usr/bin/env bash
# korvel vendored into a host's project on a machine without mimalloc 3, as
# the README's subproject section says: a copy of the sources in
# third_party/korvel, add_subdirectory, and -DKORVEL_BUNDLE_MIMALLOC=OFF.
# Without the option the configure stops and names it; with it the host
# builds, and its program meshes a block to 36 records with no heap mapped.
# Once Debian 13's mimalloc 3 is installed, the same program, unchanged,
# has the system's libmimalloc.so.3 as korvel's heap (korvel's sealed copy
# of it, /memfd:korvel-heap-system-... in /proc/self/maps).
# Run as root on a clean Debian 12 machine (it installs packages):
#   bash tests/shipping/vendor.sh
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$repo/scripts/ensure-packages.sh"
fail() { echo "FAIL $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ensure_packages vendor "${korvel_build_packages[@]}"
if compgen -G '/usr/lib/*/libmimalloc.so.3*' >/dev/null; then
  fail "this machine has mimalloc 3: the case needs one without"
fi

echo "== a host project with korvel's sources in third_party/korvel"
host=$work/host
mkdir -p "$host/third_party/korvel"
git -C "$repo" ls-files -z | (cd "$repo" && xargs -0 cp --parents -t "$host/third_party/korvel")
cat > "$host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(host LANGUAGES C CXX)
add_subdirectory(third_party/korvel)
add_executable(host host.c)
target_link_libraries(host PRIVATE korvel::korvel)
CMAKE
cat > "$host/host.c" <<'C'
/* Meshes one block, then prints every mimalloc or korvel heap mapped. */
#include <korvel.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    static uint8_t section[KORVEL_SECTION_BYTES];
    static korvel_face_vertex mesh[KORVEL_MAX_SECTION_VERTICES];
    char line[4096];
    FILE *maps = fopen("/proc/self/maps", "r");
    section[0] = 1;
    printf("%d records\n", (int)korvel_mesh_chunk_section(section, mesh, KORVEL_MAX_SECTION_VERTICES));
    while (maps != NULL && fgets(line, sizeof line, maps) != NULL)
        if (strstr(line, "mimalloc") != NULL || strstr(line, "korvel-heap") != NULL) printf("heap: %s", strchr(line, '/'));
    if (maps != NULL) fclose(maps);
    return 0;
}
C

echo "== configured as it is: stops, naming -DKORVEL_BUNDLE_MIMALLOC=OFF"
if cmake -S "$host" -B "$work/refused" -G Ninja >"$work/refused.log" 2>&1; then
  fail "the configure went through without mimalloc 3"
fi
grep -q 'DKORVEL_BUNDLE_MIMALLOC=OFF' "$work/refused.log" || { cat "$work/refused.log" >&2; fail "the configure's error does not name the option"; }

echo "== configured with -DKORVEL_BUNDLE_MIMALLOC=OFF: builds, and meshes with no heap"
cmake -S "$host" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUNDLE_MIMALLOC=OFF >/dev/null
cmake --build "$work/build"
[[ -z $(find "$work/build" -name 'libmimalloc*') ]] || fail "the build holds a copy of mimalloc"
out=$("$work/build/host")
echo "$out"
[[ $out == "36 records" ]] || fail "the host printed: $out"

echo "== with Debian 13's mimalloc 3 installed: the system's copy is the heap"
ensure_packages vendor-mimalloc --mimalloc
out=$("$work/build/host")
echo "$out"
# korvel's sealed copy of the system's file, named for that file.
[[ $out == "36 records"$'\n'"heap: /memfd:korvel-heap-system-"* ]] || fail "the host printed: $out"
echo "vendor: add_subdirectory with -DKORVEL_BUNDLE_MIMALLOC=OFF built and ran without mimalloc 3, and took the system's once installed"
