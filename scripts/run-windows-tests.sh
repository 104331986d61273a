#!/usr/bin/env bash
# The Windows build and its tests: korvel.dll and the suite, cross-built
# with MinGW-w64 and run under Wine (the windows preset), then the DLL's
# outputs against the Linux library's, byte for byte: the corpus replays'
# (every corpus file and the generated inputs, each input's result and
# output) and the dot product's over a fixed sequence of arguments.
#
#   scripts/run-windows-tests.sh        (installs what it needs when run as root)
#
# Wine writes only into build-windows/wine/. The Linux side is the release
# preset's build (build-release/), of which only the library and the three
# writers are built here.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
started=$SECONDS

bash scripts/install.sh suite windows

cmake --preset windows
cmake --build --preset windows
ctest --preset windows

writers=(korvel_replay_mesher korvel_replay_culler korvel_dot_outputs)
cmake --preset release >/dev/null
cmake --build --preset release --target "${writers[@]}"

outputs=$repo/build-windows/outputs
rm -rf "$outputs"
mkdir -p "$outputs"
wine=(cmake/toolchains/run-under-wine.sh build-windows/wine "$(sed -n 's/^KORVEL_WINE64:FILEPATH=//p' build-windows/CMakeCache.txt)")
for target in mesher culler; do
  build-release/tests/korvel_replay_$target --outputs "$outputs/linux-$target" fuzz/corpus/$target >/dev/null
  "${wine[@]}" build-windows/korvel_replay_$target.exe --outputs "$outputs/windows-$target" fuzz/corpus/$target >/dev/null
done
build-release/tests/korvel_dot_outputs "$outputs/linux-dot" >/dev/null
"${wine[@]}" build-windows/korvel_dot_outputs.exe "$outputs/windows-dot" >/dev/null
for output in mesher culler dot; do
  cmp "$outputs/linux-$output" "$outputs/windows-$output"
  echo "identical: $output outputs of korvel.dll and libkorvel.so ($(stat -c %s "$outputs/linux-$output") bytes)"
done
echo "the Windows build, its suite under Wine and the comparison took $((SECONDS - started)) s"
