#!/usr/bin/env bash
# Installs what the given parts of korvel need on Debian 12 (the lists are
# in scripts/packages.sh). Only what is missing is installed, so it is safe
# to run again; as a user other than root it installs nothing and prints the
# commands that would.
#
#   scripts/install.sh PART...     e.g. scripts/install.sh build heap demo
#   scripts/install.sh --list      the parts and what each installs
#
# The parts and what each is for are in scripts/packages.sh; --help lists
# them too.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/ensure-packages.sh"

parts() { compgen -A variable | sed -n 's/^korvel_\(.*\)_packages$/\1/p'; }

list_parts() {
  local part list
  for part in $(parts); do
    list="korvel_${part}_packages[*]"
    printf '  %-12s %s\n' "$part" "${!list}"
  done
}

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"; }

if (($# == 0)); then
  usage >&2
  exit 2
fi
case $1 in
  -h|--help) usage; echo; echo "The parts:"; list_parts; exit 0 ;;
  --list) list_parts; exit 0 ;;
esac

wanted=()
for part in "$@"; do
  if ! parts | grep -qx -- "$part"; then
    echo "install: no part '$part'; the parts are: $(parts | xargs)" >&2
    exit 2
  fi
  list="korvel_${part}_packages[@]"
  wanted+=("${!list}")
done
ensure_packages "install.sh $*" "${wanted[@]}"
