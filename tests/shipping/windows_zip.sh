#!/usr/bin/env bash
# The Windows zip as a Windows developer uses it: unpacked anywhere, a C++
# program built through its CMake package (find_package(korvel), configured
# with the MinGW-w64 toolchain file), a C program linked with nothing but
# its include/ and lib/libkorvel.dll.a, and one linked the way MSVC's
# toolchain links (clang for the MSVC target, lld-link, lib/korvel.lib),
# each run under Wine with bin/korvel.dll copied beside it.
#
#   tests/shipping/windows_zip.sh korvel-VERSION-windows-x86_64.zip
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
zip=$(realpath -- "${1:?usage: windows_zip.sh korvel-VERSION-windows-x86_64.zip}")
toolchain=$repo/cmake/toolchains/x86_64-w64-mingw32.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cmake -E tar xf "$zip")
prefix=$(echo "$work"/korvel-*-windows-x86_64)
version=$(basename "$prefix" | sed 's/^korvel-\(.*\)-windows-x86_64$/\1/')
expected=(LICENSE README.txt bin/korvel.dll lib/korvel.lib lib/libkorvel.dll.a include/korvel.h include/korvel.hpp
          lib/cmake/korvel/korvelConfig.cmake)
for file in "${expected[@]}"; do
  [[ -f $prefix/$file ]] || { echo "FAIL the zip has no $file" >&2; exit 1; }
done
echo "ok   the zip holds ${expected[*]}"

echo "== C++ through find_package(korvel), MinGW-w64"
cmake -S "$repo/tests/packaging/consumer" -B "$work/cxx" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DKORVEL_EXPECTED_PREFIX="$prefix" -DKORVEL_EXPECTED_VERSION="$version" >/dev/null
cmake --build "$work/cxx" >/dev/null
wine64=$(sed -n 's/^KORVEL_WINE64:FILEPATH=//p' "$work/cxx/CMakeCache.txt")
[[ -x $wine64 ]] || { echo "FAIL no wine64 (Debian: wine64)" >&2; exit 1; }
run() { "$repo/cmake/toolchains/run-under-wine.sh" "$work/wine" "$wine64" "$@"; }
cp "$prefix/bin/korvel.dll" "$work/cxx/"
run "$work/cxx/korvel_consumer.exe"

echo "== C with include/ and lib/libkorvel.dll.a, MinGW-w64"
mkdir -p "$work/c"
x86_64-w64-mingw32-gcc-posix -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$prefix/include" \
  "$repo/tests/packaging/consumer/pkg_config_consumer.c" -L"$prefix/lib" -lkorvel -o "$work/c/c_consumer.exe"
cp "$prefix/bin/korvel.dll" "$work/c/"
run "$work/c/c_consumer.exe"

echo "== C as MSVC's toolchain builds it: clang for the MSVC target, lld-link, lib/korvel.lib"
clang=$(command -v clang-14 || command -v clang)
lld_link=$(command -v lld-link-14 || command -v lld-link)
mkdir -p "$work/msvc"
"$clang" --target=x86_64-pc-windows-msvc -fms-compatibility -ffreestanding -std=c11 -Wall -Wextra -Werror \
  -I"$prefix/include" -c "$repo/tests/packaging/msvc_host.c" -o "$work/msvc/msvc_host.obj"
"$lld_link" /nologo /nodefaultlib /entry:korvel_msvc_host_start /subsystem:console "$work/msvc/msvc_host.obj" \
  "$prefix/lib/korvel.lib" /out:"$work/msvc/msvc_host.exe"
cp "$prefix/bin/korvel.dll" "$work/msvc/"
run "$work/msvc/msvc_host.exe"
echo "ok   the MSVC-linked host ran"
echo "3 passed, 0 failed"
