#!/usr/bin/env bash
# The same bytes from two builds of korvel, typically the x86-64 release
# build and a cross build (aarch64 Linux, or 64-bit Windows under Wine):
# the first build's korvel_outputs
# (tests/outputs.cpp) writes one set of inputs (the suite's kinds of
# sections, the fuzzers' corpora, hostile floats, NaN payloads), each build
# calls its own libkorvel.so on them, the cross build's under its emulator
# (run-emulated.sh with the target's roots), and the two outputs must be
# equal byte for byte. And each build's library, loaded by the other
# build's program (for another machine), is refused by that loader with its
# own error: no code of it runs.
#
#   tests/compare_outputs.sh NATIVE_BUILD CROSS_BUILD
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native=${1:?usage: compare_outputs.sh NATIVE_BUILD CROSS_BUILD} cross=${2:?usage: compare_outputs.sh NATIVE_BUILD CROSS_BUILD}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The cross build's emulator, as CTest runs its programs (tests/CMakeLists.txt).
run_on_target=$cross/run-on-target
[[ -x $run_on_target ]] || { echo "compare_outputs: $cross is not a cross build (no run-on-target)" >&2; exit 1; }

# A build's korvel_outputs and library: Linux's in tests/ and at the top,
# Windows' at the top both (its programs beside the DLL).
outputs_program() {
  if [[ -f $1/tests/korvel_outputs ]]; then echo "$1/tests/korvel_outputs"; else echo "$1/korvel_outputs.exe"; fi
}
library_file() {
  if [[ -e $1/libkorvel.so.1 ]]; then realpath "$1/libkorvel.so.1"; else realpath "$1/korvel.dll"; fi
}
native_outputs=$(outputs_program "$native") cross_outputs=$(outputs_program "$cross")

"$native_outputs" --inputs "$work/inputs" "$repo/fuzz/corpus/mesher" "$repo/fuzz/corpus/culler"
echo "native: $("$native_outputs" "$work/inputs" "$work/native")"
echo "cross:  $("$run_on_target" "$cross_outputs" "$work/inputs" "$work/cross" | tr -d '\r')"
if cmp "$work/native" "$work/cross"; then
  echo "ok   the two builds wrote the same $(stat -c %s "$work/native") bytes of outputs"
else
  echo "FAIL the two builds' outputs differ" >&2
  exit 1
fi
"$native_outputs" --foreign "$(library_file "$cross")"
"$run_on_target" "$cross_outputs" --foreign "$(library_file "$native")"
