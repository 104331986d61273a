#!/usr/bin/env bash
# Installs what the packaging tests and the Python binding need on Debian 12:
# pkg-config for the pkg-config consumer, and Debian's NumPy and pytest for
# the system interpreter (/usr/bin/python3), which is the one the binding's
# tests run under. Safe to run again: nothing is done when all are present.
set -euo pipefail

packages=(pkg-config python3 python3-numpy python3-pytest)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
((${#missing[@]})) || exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "install-integration-deps: missing packages; as root run:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
