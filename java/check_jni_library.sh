#!/usr/bin/env bash
# Checks the binding's native part: it exports only what the JVM looks up,
# needs only libkorvel and libc, and brings no C++ runtime or unwinder.
# Usage: check_jni_library.sh path/to/libkorvel_jni.so
set -u
lib=${1:?usage: check_jni_library.sh libkorvel_jni.so}
passed=0 failed=0
check() {  # check NAME COMMAND...: the command's success is the check's
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   $name"; else failed=$((failed + 1)); echo "FAIL $name"; fi
}

exports_are_jni_only() {
  local unexpected
  unexpected=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(JNI_OnLoad|Java_korvel_Korvel_[A-Za-z0-9_]+)$')
  [[ -z "$unexpected" ]] || { echo "unexpected exports: $unexpected"; return 1; }
  nm -D --defined-only "$lib" | grep -q ' Java_korvel_Korvel_nativeMesh$'
}

exports_are_unversioned() {
  ! nm -D --defined-only "$lib" | grep -q '@'
}

dependencies_are_libkorvel_and_libc() {
  local needed unexpected
  needed=$(readelf -dW "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  unexpected=$(grep -v -E '^(libc\.so\.6|libkorvel\.so\.1)$' <<<"$needed" || true)
  [[ -z "$unexpected" ]] && grep -q -x 'libkorvel\.so\.1' <<<"$needed" || { echo "needs: $needed"; return 1; }
}

stack_not_executable() {
  readelf -lW "$lib" | grep GNU_STACK | grep -q -v 'RWE'
}

check "exports only JNI_OnLoad and korvel.Korvel's natives" exports_are_jni_only
check "exports carry no symbol version" exports_are_unversioned
check "needs libkorvel.so.1 and at most libc.so.6" dependencies_are_libkorvel_and_libc
check "stack not executable" stack_not_executable
echo "$passed passed, $failed failed"
((failed == 0))
