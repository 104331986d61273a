#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 (the lists
# are in packages.sh): the toolchains, GoogleTest and Google Benchmark,
# clang's fuzzer runtime, QEMU's user-mode emulator, what the demo and the
# bindings use, mimalloc 3.x, and Debian 12's mimalloc 2 unpacked for the
# heap-isolation hosts. Idempotent.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ensure-packages.sh"
ensure_packages install-deps --mimalloc --mimalloc2 "${korvel_build_packages[@]}" "${korvel_test_packages[@]}" \
  "${korvel_demo_packages[@]}" "${korvel_integration_packages[@]}"
