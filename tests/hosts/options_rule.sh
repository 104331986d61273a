#!/usr/bin/env bash
# When mimalloc's own environment options reach korvel's heap: the copy is
# opened with RTLD_DEEPBIND, so it reads the C library's own `environ`,
# which is the live one unless the executable holds a copy of that variable
# (a copy relocation, made for any program that refers to `environ`
# itself). Then the heap sees no environment and runs with mimalloc's
# defaults. This pins that rule, as the README states it, with
# MIMALLOC_VERBOSE (mimalloc then prints its settings to standard error).
#
#   options_rule.sh PLAIN_HOST ENVIRON_HOST LIBRARY
#
# Under a cross build's emulator the hosts run under KORVEL_TEST_EMULATOR
# (the command, words apart; tests/CMakeLists.txt), and READELF is the
# target's.
set -u
read -r -a emulator <<<"${KORVEL_TEST_EMULATOR:-}"
plain=${1:?usage: options_rule.sh PLAIN_HOST ENVIRON_HOST LIBRARY}
with_environ=${2:?usage} library=${3:?usage}
passed=0 failed=0
check() {  # check WHAT VALUE CONDITION
  if (( $2 $3 )); then passed=$((passed + 1)); echo "ok   $1 ($2)"; else failed=$((failed + 1)); echo "FAIL $1 ($2)"; fi
}
copies_environ() { "${READELF:-readelf}" -rW "$1" | grep -c -E 'R_[A-Z0-9_]+_COPY .*(__)?environ@'; }
mimalloc_lines() { MIMALLOC_VERBOSE=1 "${emulator[@]}" "$@" 2>&1 | grep -c '^mimalloc'; }

check "the plain host holds no copy of environ" "$(copies_environ "$plain")" "== 0"
check "the other host holds its own copy of environ" "$(copies_environ "$with_environ")" "== 1"
check "without MIMALLOC_* nothing is printed" "$("${emulator[@]}" "$plain" "$library" 2>&1 | wc -c)" "== 0"
check "MIMALLOC_VERBOSE reaches the heap in the plain host" "$(mimalloc_lines "$plain" "$library")" "> 0"
check "MIMALLOC_VERBOSE does not reach it in a host with its own environ" \
  "$(mimalloc_lines "$with_environ" "$library")" "== 0"
echo "$passed passed, $failed failed"
((failed == 0))
