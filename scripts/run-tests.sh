#!/usr/bin/env bash
# The test command: installs what the tests need, builds the release
# configuration and runs the whole suite. Usage: scripts/run-tests.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
bash scripts/install.sh suite
cmake --preset "$preset"
cmake --build --preset "$preset"
if ctest --preset "$preset" -N -R '^cpu_without_avx2\.suite$' | grep -q '^Total Tests: 1$'; then
  echo "Note: cpu_without_avx2.suite runs the whole suite again on an emulated CPU without AVX2 (QEMU);"
  echo "it takes about two minutes and prints nothing until it ends."
fi
ctest --preset "$preset"
