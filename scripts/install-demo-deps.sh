#!/usr/bin/env bash
# Installs what the demo host (demo/) needs on Debian 12, and mimalloc 3.x
# for the library itself. Safe to run again: apt-get skips what is present.
#
#   OpenGL offscreen  libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
#                     (EGL on Mesa's surfaceless platform, llvmpipe, no X)
#   maths             libglm-dev
#   images            libpng-dev
#   command line      libcli11-dev
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
packages=(
  build-essential cmake ninja-build pkg-config
  libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  libglm-dev libpng-dev libcli11-dev
)

source "$here/ensure-packages.sh"
ensure_packages install-demo-deps "${packages[@]}"

"$here/install-mimalloc.sh"
