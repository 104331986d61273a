#!/usr/bin/env bash
# The test command: installs what the tests need, builds the release
# configuration and runs the whole suite. Usage: scripts/run-tests.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
# As many tests at once as the machine has cores, unless CTEST_PARALLEL_LEVEL
# says otherwise (the test presets leave the number to it).
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
bash scripts/install.sh suite
cmake --preset "$preset"
cmake --build --preset "$preset"
# A path of the tables this CPU cannot run (AVX-512 on many) is not tested
# here: one line says which, before the run, rather than a skipped test's
# name alone among the results.
not_run=$("build-$preset/tests/korvel_tests" --gtest_filter=Dispatch.EveryPathRunsOnThisCpu 2>&1 |
  sed -n 's/.*\(PATHS NOT TESTED ON THIS CPU.*\)/\1/p' | head -n1) || true
[[ -z "$not_run" ]] || echo "==== $not_run ===="
if ctest --preset "$preset" -N -R '^cpu_without_avx2\.suite$' | grep -q '^Total Tests: 1$'; then
  echo "Note: cpu_without_avx2.suite runs the whole suite again on an emulated CPU without AVX2 (QEMU);"
  echo "it takes under a minute and prints nothing until it ends."
fi
ctest --preset "$preset"
