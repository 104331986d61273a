#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12: the
# toolchains, GoogleTest and Google Benchmark, clang's fuzzer runtime,
# QEMU's user-mode emulator (to run the suite on a CPU without AVX2),
# mimalloc 3.x, Debian 12's mimalloc 2 unpacked for the heap-isolation
# hosts, libbsd for their plugin, and what the demo and the bindings use.
# Idempotent.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(cmake ninja-build g++ clang libclang-rt-14-dev binutils pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev qemu-user libbsd-dev)

source "$here/ensure-packages.sh"
ensure_packages install-deps "${packages[@]}"

bash "$here/install-mimalloc.sh"
bash "$here/install-demo-deps.sh"
bash "$here/install-integration-deps.sh"
bash "$here/fetch-mimalloc2.sh"
