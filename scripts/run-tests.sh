#!/usr/bin/env bash
# The test command: installs what the tests need, builds the release
# configuration and runs the whole suite. Usage: scripts/run-tests.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
