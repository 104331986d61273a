#!/usr/bin/env bash
# Installs what the packaging tests and the Python binding need on Debian 12:
# pkg-config for the pkg-config consumer, and Debian's NumPy and pytest for
# the system interpreter (/usr/bin/python3), which is the one the binding's
# tests run under. Safe to run again: nothing is done when all are present.
set -euo pipefail

packages=(pkg-config python3 python3-numpy python3-pytest)

source "$(dirname "${BASH_SOURCE[0]}")/ensure-packages.sh"
ensure_packages install-integration-deps "${packages[@]}"
