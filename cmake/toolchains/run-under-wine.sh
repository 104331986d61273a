#!/usr/bin/env bash
# Runs a Windows program under Wine with everything Wine writes kept in one
# folder: its prefix (made on the first start; programs started together
# wait for it), the server's socket folder, and the user's home and XDG
# folders. No display is used: nothing run here opens a window.
#
#   run-under-wine.sh STATE_FOLDER WINE64 PROGRAM.exe [ARGUMENT...]
set -euo pipefail
state=$(realpath -m -- "$1") wine=$2
shift 2
mkdir -p "$state/home" "$state/tmp"
export WINEPREFIX=$state/prefix HOME=$state/home TMPDIR=$state/tmp
export XDG_CONFIG_HOME=$state/home/.config XDG_DATA_HOME=$state/home/.local/share XDG_CACHE_HOME=$state/home/.cache
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY

if [[ ! -f $state/prefix.ready ]]; then
  (
    flock 9
    if [[ ! -f $state/prefix.ready ]]; then
      "$wine" wineboot --init >/dev/null 2>&1
      touch "$state/prefix.ready"
    fi
  ) 9>"$state/prefix.lock"
fi

# CMake reads GoogleTest's list of tests line by line at '\n' alone; a
# Windows program ends its lines with "\r\n".
for argument in "$@"; do
  if [[ $argument == --gtest_list_tests ]]; then
    "$wine" "$@" | tr -d '\r'
    exit "${PIPESTATUS[0]}"
  fi
done
exec "$wine" "$@"
