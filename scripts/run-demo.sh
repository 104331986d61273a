#!/usr/bin/env bash
# Builds korvel and its demo host (Release) and renders the built-in world:
#   scripts/run-demo.sh [OUTPUT_DIR] [extra korvel_demo options...]
# writes demo.png, demo-top.png and world.obj into OUTPUT_DIR (default out/).
# KORVEL_BUILD_DIR picks the build directory (default build/);
# KORVEL_SKIP_DEPS=1 skips the package check (installing needs root).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-out}
shift || true
build=${KORVEL_BUILD_DIR:-$repo/build}

if [[ "${KORVEL_SKIP_DEPS:-0}" != 1 ]]; then
  "$repo/scripts/install-demo-deps.sh"
fi
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_DEMO=ON
cmake --build "$build" --target korvel korvel_demo

mkdir -p "$out"
out=$(cd "$out" && pwd)
"$build/demo/korvel_demo" --out "$out/demo.png" --top-out "$out/demo-top.png" --obj "$out/world.obj" "$@"
echo
echo "camera view: $out/demo.png"
echo "top view:    $out/demo-top.png"
echo "OBJ export:  $out/world.obj"
