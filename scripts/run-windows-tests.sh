#!/usr/bin/env bash
# The Windows build and its tests: korvel.dll and the suite, cross-built
# with MinGW-w64 and run under Wine (the windows preset), then the DLL's
# outputs against the Linux library's on the same inputs, byte for byte
# (tests/compare_outputs.sh: the suite's kinds of sections, the fuzzers'
# corpora, hostile floats, NaN payloads), and each library refused by the
# other system's loader.
#
#   scripts/run-windows-tests.sh        (installs what it needs when run as root)
#
# Wine writes only into build-windows/wine/. The Linux side is the release
# preset's build (build-release/), of which only the library and
# korvel_outputs are built here.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
started=$SECONDS

bash scripts/install.sh suite windows

cmake --preset windows
cmake --build --preset windows
ctest --preset windows

cmake --preset release >/dev/null
cmake --build --preset release --target korvel_outputs
bash tests/compare_outputs.sh build-release build-windows
echo "the Windows build, its suite under Wine and the comparison took $((SECONDS - started)) s"
