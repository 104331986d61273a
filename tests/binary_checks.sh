# The harness of the checks on a built binary, sourced by tests/check_binary.sh
# and java/check_jni_library.sh: each check is a function whose success is the
# check's, run by `check NAME FUNCTION`, and `finish_checks` prints the count
# and gives the status. The binutils are the toolchain's: OBJDUMP, READELF
# and NM name them (CMake passes its own, a cross build's included), else the
# plain names.
objdump_tool=${OBJDUMP:-objdump}
readelf_tool=${READELF:-readelf}
nm_tool=${NM:-nm}
passed=0 failed=0

check() {  # check NAME COMMAND...: the command's success is the check's
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   $name"; else failed=$((failed + 1)); echo "FAIL $name"; fi
}

finish_checks() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}

# The libraries a binary needs (DT_NEEDED), one a line.
needed_libraries() {
  "$readelf_tool" -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

# The defined dynamic symbols of a binary, one a line.
exported_names() {
  "$nm_tool" -D --defined-only "$1" | awk '{print $3}'
}

exports_carry_no_version() {
  ! "$nm_tool" -D --defined-only "$1" | grep -q '@'
}

stack_not_executable() {
  "$readelf_tool" -lW "$1" | grep GNU_STACK | grep -q -v 'RWE'
}

# A PE image's exported names and imported DLLs (objdump -p), one a line.
pe_exported_names() {
  "$objdump_tool" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p'
}

pe_imported_dlls() {
  "$objdump_tool" -p "$1" | sed -n 's/^\tDLL Name: //p'
}
