#!/usr/bin/env bash
# Installs what the library and the demo host (demo/) need on Debian 12: the
# toolchain, the demo's libraries (see packages.sh) and mimalloc 3.x.
# Idempotent.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ensure-packages.sh"
ensure_packages install-demo-deps --mimalloc "${korvel_build_packages[@]}" "${korvel_demo_packages[@]}"
