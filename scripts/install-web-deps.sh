#!/usr/bin/env bash
# Installs what the WebAssembly package, its tests and the viewer need on
# Debian 12. Safe to run again: only missing packages are installed.
#
#   WebAssembly build  emscripten (3.1.6; brings clang-14, lld-14, binaryen
#                      and nodejs), cmake, ninja-build
#   Node and npm       nodejs, npm (npm only when no npm is on PATH: some
#                      node builds bundle their own and conflict with it)
#   browser test       chromium, driven headless by playwright-core from npm
#                      (no browser download: it launches Debian's binary),
#                      fonts-liberation for the overlay's text
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
packages=(cmake ninja-build emscripten nodejs chromium fonts-liberation)
command -v npm >/dev/null || packages+=(npm)

source "$here/ensure-packages.sh"
ensure_packages install-web-deps "${packages[@]}"
