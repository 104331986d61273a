#!/usr/bin/env bash
# The public headers in the dialects a Windows developer compiles them in,
# as far as this machine can show them, every warning an error:
# - korvel.h by clang for the MSVC target in MSVC's mode (no __GNUC__, so
#   none of GCC's attributes), as C11, C17 and C++20, freestanding (clang's
#   own stdint.h and stddef.h; MSVC's are not here);
# - korvel.hpp, which needs a C++ standard library (MSVC's is not here), by
#   the MinGW g++ and by clang for the MinGW target with that library,
#   both with -std=c++20 -pedantic-errors: no GNU construct.
#
#   header_dialects_windows.sh CLANG MINGW_CXX INCLUDE_DIR SOURCES_DIR
set -euo pipefail
clang=$1 cxx=$2 include=$3 sources=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strict=(-Wall -Wextra -Werror -fsyntax-only -I"$include")
msvc=(--target=x86_64-pc-windows-msvc -fms-compatibility -fms-compatibility-version=19.30 -ffreestanding -pedantic)

for std in c11 c17; do
  "$clang" "${msvc[@]}" "${strict[@]}" -x c -std=$std "$sources/msvc_host.c"
  echo "ok   korvel.h as $std for the MSVC target"
done
printf '#include "korvel.h"\nint main() { return korvel_get_version() == KORVEL_VERSION ? 0 : 1; }\n' >"$work/c_header.cpp"
"$clang" "${msvc[@]}" "${strict[@]}" -x c++ -std=c++20 "$work/c_header.cpp"
echo "ok   korvel.h as C++20 for the MSVC target"

printf '#include "korvel.hpp"\nint main() { return korvel::version() == korvel::interface_version ? 0 : 1; }\n' >"$work/cpp_header.cpp"
"$cxx" -std=c++20 -pedantic-errors "${strict[@]}" "$work/cpp_header.cpp"
echo "ok   korvel.hpp as C++20 -pedantic-errors, MinGW's g++"
# The MinGW compiler's own include folders, for clang.
mapfile -t system_includes < <("$cxx" -x c++ -E -v - </dev/null 2>&1 |
  sed -n '/^#include <...> search starts here:/,/^End of search list/{s/^ //p}' | grep -v '^End')
"$clang" --target=x86_64-w64-mingw32 -nostdinc "${system_includes[@]/#/-isystem}" -std=c++20 -pedantic-errors \
  "${strict[@]}" "$work/cpp_header.cpp"
echo "ok   korvel.hpp as C++20 -pedantic-errors, clang for the MinGW target"
