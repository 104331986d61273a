#!/usr/bin/env bash
# Runs a host with another mimalloc preloaded and reads the dynamic loader's
# record of every symbol binding (LD_DEBUG=bindings): neither libkorvel nor
# korvel's own mimalloc may bind a single name to the preloaded one, and
# korvel's mimalloc must bind its own names to itself.
#
#   check_heap_bindings.sh PRELOADED HOST ARGS...
#
# Under a cross build's emulator the host runs under KORVEL_TEST_EMULATOR
# (the command, words apart; tests/CMakeLists.txt), and the preloaded file,
# a target's, is handed to it alone (KORVEL_TARGET_ENV_LD_PRELOAD,
# cmake/toolchains/run-emulated.sh).
set -u
read -r -a emulator <<<"${KORVEL_TEST_EMULATOR:-}"
preload=LD_PRELOAD
((${#emulator[@]} == 0)) || preload=KORVEL_TARGET_ENV_LD_PRELOAD
preloaded=${1:?usage: check_heap_bindings.sh PRELOADED HOST ARGS...}
shift
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

env KORVEL_TEST_HOST_MIMALLOC="$(readlink -f "$preloaded")" "$preload=$preloaded" LD_DEBUG=bindings \
  LD_DEBUG_OUTPUT="$log/bindings" "${emulator[@]}" "$@"
status=$?
cat "$log"/bindings.* >"$log/all"

passed=0 failed=0
check() {  # check NAME COUNT CONDITION
  if (( $2 $3 )); then passed=$((passed + 1)); echo "ok   $1 ($2)"; else failed=$((failed + 1)); echo "FAIL $1 ($2)"; fi
}
preloaded_name=$(basename "$(readlink -f "$preloaded")")
korvel_to_preloaded=$(grep -E "binding file [^ ]*libkorvel[^ ]* .* to [^ ]*$preloaded_name" "$log/all" | wc -l)
# korvel opens its sealed copy as /proc/PID/task/TID/fd/N, and the loader
# names it by that.
heap='/proc/[0-9]+/task/[0-9]+/fd/[0-9]+'
heap_to_preloaded=$(grep -E "binding file $heap .* to [^ ]*$preloaded_name" "$log/all" | wc -l)
heap_to_itself=$(grep -E "binding file ($heap) .* to \1 " "$log/all" | wc -l)
check "the host ran and passed its own checks" "$status" "== 0"
check "libkorvel bindings to the preloaded $preloaded_name" "$korvel_to_preloaded" "== 0"
check "korvel's mimalloc bindings to the preloaded $preloaded_name" "$heap_to_preloaded" "== 0"
check "korvel's mimalloc bindings to itself" "$heap_to_itself" "> 0"
echo "$passed passed, $failed failed"
(( failed == 0 ))
