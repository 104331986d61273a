#!/usr/bin/env bash
# Checks the built shared object itself: what it exports, what it contains
# and what it needs. Usage: check_binary.sh path/to/libkorvel.so
set -u
lib=${1:?usage: check_binary.sh libkorvel.so}
passed=0 failed=0
check() {  # check NAME COMMAND...: the command's success is the check's
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   $name"; else failed=$((failed + 1)); echo "FAIL $name"; fi
}

exports_are_the_five() {
  local got want
  got=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
  want=$(printf '%s\n' korvel_cull_aabb_batch korvel_get_version korvel_init korvel_mesh_chunk_section \
         korvel_vec3_dot | sort)
  [[ "$got" == "$want" ]] || { echo "exports:"; echo "$got"; return 1; }
}

exports_are_unversioned() {
  ! readelf -V --wide "$lib" | grep -q 'Version definition section' &&
    ! nm -D --defined-only "$lib" | grep -q '@'
}

no_fused_multiply_add() {
  # FMA3 (vfmadd132ps ...) and FMA4 (vfmaddps ...) alike.
  local hits
  hits=$(objdump -d --no-show-raw-insn "$lib" | grep -E -c '\svfn?m(add|sub)[a-z0-9]*\s' || true)
  [[ "$hits" == 0 ]] || { echo "$hits fused multiply-add instructions"; return 1; }
}

function_has_no_call() {
  local body
  body=$(objdump -d --no-show-raw-insn --disassemble="$1" "$lib" | sed -n "/<$1>:/,\$p")
  [[ -n "$body" ]] || { echo "no code for $1"; return 1; }
  ! grep -E -q '\s(call|jmp)\s' <<<"$body" || { echo "$body"; return 1; }
}

stack_not_executable() {
  readelf -lW "$lib" | grep GNU_STACK | grep -q -v 'RWE'
}

dependencies_are_expected() {
  local needed unexpected
  needed=$(readelf -dW "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  unexpected=$(grep -v -E '^(libc\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libmimalloc\.so\.3)$' <<<"$needed" || true)
  [[ -z "$unexpected" ]] || { echo "unexpected dependencies: $unexpected"; return 1; }
  grep -q '^libmimalloc\.so\.3$' <<<"$needed" || { echo "mimalloc is not a dependency"; return 1; }
}

check "exactly the five entry points are exported" exports_are_the_five
check "no exported symbol carries a version" exports_are_unversioned
check "no fused multiply-add instruction" no_fused_multiply_add
for leaf in korvel_init korvel_get_version korvel_vec3_dot; do
  check "$leaf makes no call" function_has_no_call "$leaf"
done
check "the stack is not executable" stack_not_executable
check "dependencies are only libc, the C++ runtime and mimalloc" dependencies_are_expected
echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
