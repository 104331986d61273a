#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12: the
# toolchains, GoogleTest and Google Benchmark, clang's fuzzer runtime,
# mimalloc 3.x, and what the demo and the bindings use. Idempotent.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(cmake ninja-build g++ clang libclang-rt-14-dev binutils pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: run as root, or install these yourself:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash "$here/install-mimalloc.sh"
for extra in install-demo-deps.sh install-integration-deps.sh; do
  [[ -f "$here/$extra" ]] && bash "$here/$extra"
done
