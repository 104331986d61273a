#!/usr/bin/env bash
# The README's main command: installs what the library and the demo need (as
# root), builds just those two (Release) and renders the built-in world.
#
#   scripts/run-demo.sh [--out-dir DIR] [korvel_demo options...]
#   scripts/run-demo.sh --seed 7 --columns 4
#   scripts/run-demo.sh --out a.png        the camera view into ./a.png
#   scripts/run-demo.sh --help            this text, then korvel_demo's options
#
# Writes demo.png and demo-top.png into DIR (default out/), except those
# named with korvel_demo's own --out or --top-out; the meshes as OBJ only
# when asked, with --obj FILE (the default world's is about 44 MB); every
# other option goes to korvel_demo unchanged. Relative paths, DIR's and the
# files', are taken from the folder the command is run in, as by any
# command: --out a.png writes ./a.png whatever DIR is.
# The build is the demo preset's (CMakePresets.json): the library and the
# demo, Release, nothing else. KORVEL_BUILD_DIR picks another build
# directory for it (default build-demo/);
# KORVEL_SKIP_DEPS=1 skips the package check (installing needs root).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVEL_BUILD_DIR:-$repo/build-demo}

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"; }

out=out
demo_options=()
help=0
# The outputs the script names itself unless the user did: option, file.
declare -A outputs=([--out]=demo.png [--top-out]=demo-top.png)
declare -A given=()
while (($#)); do
  case $1 in
    --out-dir) (($# >= 2)) || { echo "run-demo: --out-dir needs a folder" >&2; exit 2; }
               out=$2; shift 2 ;;
    --out-dir=*) out=${1#--out-dir=}; shift ;;
    --out|--top-out|--obj)
      (($# >= 2)) || { echo "run-demo: $1 needs a file" >&2; exit 2; }
      given[$1]=$2; demo_options+=("$1" "$2"); shift 2 ;;
    --out=*|--top-out=*|--obj=*)
      given[${1%%=*}]=${1#*=}; demo_options+=("$1"); shift ;;
    -h|--help) help=1; demo_options+=("$1"); shift ;;
    *) demo_options+=("$1"); shift ;;
  esac
done
[[ -n "$out" ]] || { echo "run-demo: --out-dir needs a folder" >&2; exit 2; }

if [[ "${KORVEL_SKIP_DEPS:-0}" != 1 ]]; then
  bash "$repo/scripts/install.sh" build heap demo
fi
source "$repo/scripts/presets.sh"
build_preset demo "${KORVEL_BUILD_DIR:-}"

if ((help)); then
  usage
  echo
  exec "$build/demo/korvel_demo" --help
fi

for option in --out --top-out; do
  if [[ -z ${given[$option]+set} ]]; then
    mkdir -p "$out"
    given[$option]=$out/${outputs[$option]}
    demo_options+=("$option" "${given[$option]}")
  fi
done
"$build/demo/korvel_demo" "${demo_options[@]}"
echo
echo "camera view: ${given[--out]}"
echo "top view:    ${given[--top-out]}"
[[ -z ${given[--obj]+set} ]] || echo "OBJ export:  ${given[--obj]}"
