#!/usr/bin/env bash
# Checks the binding's native part: it exports only what the JVM looks up,
# needs only libkorvel and libc, and brings no C++ runtime or unwinder.
# Usage: check_jni_library.sh path/to/libkorvel_jni.so
set -u
lib=${1:?usage: check_jni_library.sh libkorvel_jni.so}
# shellcheck source=../tests/binary_checks.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../tests/binary_checks.sh"

exports_are_jni_only() {
  local unexpected
  unexpected=$(exported_names "$lib" | grep -v -E '^(JNI_OnLoad|Java_korvel_Korvel_[A-Za-z0-9_]+)$')
  [[ -z "$unexpected" ]] || { echo "unexpected exports: $unexpected"; return 1; }
  exported_names "$lib" | grep -q -x 'Java_korvel_Korvel_nativeMesh'
}

dependencies_are_libkorvel_and_libc() {
  local needed unexpected
  needed=$(needed_libraries "$lib")
  unexpected=$(grep -v -E '^(libc\.so\.6|libkorvel\.so\.1)$' <<<"$needed" || true)
  [[ -z "$unexpected" ]] && grep -q -x 'libkorvel\.so\.1' <<<"$needed" || { echo "needs: $needed"; return 1; }
}

check "exports only JNI_OnLoad and korvel.Korvel's natives" exports_are_jni_only
check "exports carry no symbol version" exports_carry_no_version "$lib"
check "needs libkorvel.so.1 and at most libc.so.6" dependencies_are_libkorvel_and_libc
check "stack not executable" stack_not_executable "$lib"
finish_checks
