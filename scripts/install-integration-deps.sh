#!/usr/bin/env bash
# Installs what the packaging tests and the Python binding need on Debian 12:
# pkg-config, and Debian's NumPy and pytest for the system interpreter
# (/usr/bin/python3), the one the binding's tests run under. Idempotent.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/ensure-packages.sh"
ensure_packages install-integration-deps "${korvel_integration_packages[@]}"
