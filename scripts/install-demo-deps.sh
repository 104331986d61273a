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

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-demo-deps: missing packages; as root run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "demo packages already installed"
fi

"$here/install-mimalloc.sh"
