#!/usr/bin/env bash
# Runs a program of a cross build's target under QEMU's user-mode emulator:
# the CMAKE_CROSSCOMPILING_EMULATOR of the toolchain files (so every test
# program CTest and gtest_discover_tests start), and the command the tests'
# scripts start target programs with.
#
#   run-emulated.sh QEMU ROOT[:ROOT...] PROGRAM [ARG...]
#
# Each ROOT is a root of the target's files, its libraries in lib/ and the
# multiarch folders; the first holds the dynamic loader in lib/ (the cross
# C library), the others more of the target's libraries (unpacked
# packages). The emulator runs that loader on PROGRAM
# and is given no root of its own (-L): with one, QEMU reads every absolute
# path the program opens in ROOT first, "/" itself included, and a program
# that walks from "/" to its own file, as korvel's heap opener does, would
# find a different tree. The loader's variables (LD_PRELOAD, LD_AUDIT,
# LD_DEBUG, ...) are the program's: they are handed to it through the
# emulator and taken from the emulator itself, a program of the build
# machine whose own loader would otherwise act on them; LD_LIBRARY_PATH
# comes first in the loader's search, then ROOT's folders. A variable
# KORVEL_TARGET_ENV_NAME reaches the program as NAME: for one that the build
# machine's programs on the way (a shell script that starts this one) must
# not see either, such as LD_AUDIT or LD_PRELOAD naming a target's file.
set -euo pipefail
qemu=${1:?usage: run-emulated.sh QEMU ROOT[:ROOT...] PROGRAM [ARG...]} program=${3:?}
IFS=: read -r -a roots <<<"${2:?}"
shift 3

loaders=("${roots[0]}"/lib/ld-linux-*.so.*)
[[ -e ${loaders[0]} ]] || { echo "run-emulated.sh: no dynamic loader in ${roots[0]}/lib" >&2; exit 127; }
library_path=${LD_LIBRARY_PATH-}
[[ -v LD_LIBRARY_PATH ]] && library_path+=:
library_path+=${roots[0]}/lib
for root in "${roots[@]}"; do
  for folder in "$root"/lib/*-linux-gnu "$root"/usr/lib/*-linux-gnu; do
    [[ -d $folder ]] && library_path+=:$folder
  done
done
unset LD_LIBRARY_PATH

passed=()
for name in $(compgen -e); do
  [[ $name == LD_* || $name == KORVEL_TARGET_ENV_* ]] || continue
  # QEMU splits the value of -E at commas.
  [[ ${!name} != *,* ]] || { echo "run-emulated.sh: $name holds a comma, which QEMU cannot pass on" >&2; exit 127; }
  passed+=(-E "${name#KORVEL_TARGET_ENV_}=${!name}")
  unset "$name"
done
exec "$qemu" "${passed[@]}" "${loaders[0]}" --library-path "$library_path" "$program" "$@"
