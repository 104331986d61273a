#!/usr/bin/env bash
# Checks the built shared object itself: what it exports, what it contains
# and what it needs. Usage: check_binary.sh path/to/libkorvel.so|korvel.dll
# Linux's ELF shared object and Windows' PE DLL each have their own checks
# of exports and dependencies (the end of this file); the instructions are
# checked alike.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lib=${1:?usage: check_binary.sh libkorvel.so|korvel.dll}
# shellcheck source=binary_checks.sh
source "$here/binary_checks.sh"

# The file's format, and its machine as the format's tool names it (readelf
# for ELF, objdump for PE).
if "$objdump_tool" -f "$lib" | grep -q 'file format pei-'; then
  format=pe
  machine=$("$objdump_tool" -f "$lib" | sed -n 's/^architecture: \([^,]*\),.*/\1/p')
else
  format=elf
  machine=$("$readelf_tool" -hW "$lib" | sed -n 's/^ *Machine: *//p')
fi

# The instructions the checks look for, by the library's architecture: the
# fused multiply-adds of every extension, and the direct and indirect calls
# and jumps that leave a function.
case $machine in
  "Advanced Micro Devices X86-64"|i386:x86-64)
    # FMA3 (vfmadd132ps ...) and FMA4 (vfmaddps ...) alike.
    fused_multiply_add='vfn?m(add|sub)[a-z0-9]*'
    direct_branch='(notrack[ \t]+)?(call|jmp)'
    indirect_branch='(call|jmp)[ \t]+\*' ;;
  AArch64)
    # fmadd, fmsub, fnmadd, fnmsub (scalar), fmla and fmls (vector and by
    # element), and the widening fmlal, fmlsl and their upper-half forms.
    fused_multiply_add='(fn?m(add|sub)|fml[as]l?2?)'
    # Calls (bl, blr), jumps (b, br) and the conditional and compare-and-
    # branch jumps, which may also leave a function (a conditional tail call).
    direct_branch='(bl|blr|b|br|b\.[a-z]+|cbn?z|tbn?z)'
    indirect_branch='(blr|br)[ \t]+x' ;;
  *)
    echo "check_binary.sh: no instruction lists for $lib's architecture"; exit 1 ;;
esac

exports_are_the_five() {
  local got want
  got=$(exported_names "$lib" | sort)
  want=$(printf '%s\n' korvel_cull_aabb_batch korvel_get_version korvel_init korvel_mesh_chunk_section \
         korvel_vec3_dot | sort)
  [[ "$got" == "$want" ]] || { echo "exports:"; echo "$got"; return 1; }
}

exports_are_unversioned() {
  ! "$readelf_tool" -V --wide "$lib" | grep -q 'Version definition section' && exports_carry_no_version "$lib"
}

no_fused_multiply_add() {
  local code hits
  code=$("$objdump_tool" -d --no-show-raw-insn "$lib")
  # GNU objdump's format, or the search below would find nothing in any.
  grep -q '^[0-9a-f]* <korvel_init>:$' <<<"$code" || { echo "no disassembly of korvel_init in GNU objdump's format"; return 1; }
  hits=$(grep -E -c "\s$fused_multiply_add\s" <<<"$code" || true)
  [[ "$hits" == 0 ]] || { echo "$hits fused multiply-add instructions"; return 1; }
}

# No call or jump out of the function (its own branches may stay in it).
function_has_no_call() {
  local body
  body=$("$objdump_tool" -d --no-show-raw-insn --disassemble="$1" "$lib" | sed -n "/<$1>:/,\$p")
  [[ -n "$body" ]] || { echo "no code for $1"; return 1; }
  [[ -z $(awk -v direct="$direct_branch" -v indirect="$indirect_branch" -f "$here/call_edges.awk" <<<"$body") ]] ||
    { echo "$body"; return 1; }
}

# libc alone: the C++ runtime and libgcc's parts are linked in, hidden, and
# the heap is opened at load, never linked: a DT_NEEDED entry for mimalloc
# would put its names (malloc, reallocf, operator new, ...) into the scope
# of every library the host loads later.
dependencies_are_expected() {
  local needed unexpected
  needed=$(needed_libraries "$lib")
  unexpected=$(grep -v -x -F libc.so.6 <<<"$needed" || true)
  [[ -z "$unexpected" ]] || { echo "unexpected dependencies: $unexpected"; return 1; }
}

no_mimalloc_import() {
  ! "$nm_tool" -D --undefined-only "$lib" | grep -q -E ' mi_|mimalloc'
}

# Every function the five entry points can reach, by direct calls and
# jumps: none may be an indirect call, a library call other than memcpy and
# memset, or the heap. (The heap's own code is reached only from the
# constructor that opens it.) The functions allowed are the format's
# (allowed_callees, below).
entry_points_reach_no_heap_and_no_library_call() {
  local edges reached frontier next bad
  edges=$("$objdump_tool" -d --no-show-raw-insn "$lib" |
          awk -v direct="$direct_branch" -v indirect="$indirect_branch" -f "$here/call_edges.awk" | sort -u)
  reached=$(printf '%s\n' korvel_init korvel_get_version korvel_vec3_dot korvel_mesh_chunk_section \
            korvel_cull_aabb_batch)
  frontier=$reached
  while [[ -n "$frontier" ]]; do
    next=$(awk 'NR == FNR { from[$1] = 1; next } ($1 in from) { print $2 }' <(echo "$frontier") <(echo "$edges") |
           sort -u | grep -v -x -F -f <(echo "$reached") || true)
    reached=$(printf '%s\n%s\n' "$reached" "$next" | sed '/^$/d' | sort -u)
    frontier=$next
  done
  bad=$(grep -v -E "$allowed_callees" <<<"$reached" || true)
  [[ -z "$bad" ]] || { echo "reached from the entry points:"; echo "$bad"; return 1; }
}

# The bundled heap beside the library is mimalloc's 3.x line by its SONAME
# (tests/hosts/scope_host.c asks the loaded copy for its version).
bundled_heap_is_mimalloc3() {
  local copy
  copy=$(dirname "$lib")/korvel/libmimalloc.so.3
  [[ -f "$copy" ]] || return 0  # built with KORVEL_BUNDLE_MIMALLOC=OFF
  "$readelf_tool" -dW "$copy" | grep -q 'Library soname: \[libmimalloc\.so\.3\]' || { echo "$copy: wrong SONAME"; return 1; }
  "$nm_tool" -D --defined-only "$copy" | grep -q ' T mi_version$' || { echo "$copy: no mi_version"; return 1; }
}

# ---- Windows' DLL -----------------------------------------------------------

# The five, each exported by its own name: as many names as exported
# addresses, so that none is reachable by ordinal alone.
dll_exports_are_the_five_by_name() {
  local got want addresses
  got=$(pe_exported_names "$lib" | sort)
  want=$(printf '%s\n' korvel_cull_aabb_batch korvel_get_version korvel_init korvel_mesh_chunk_section \
         korvel_vec3_dot | sort)
  [[ "$got" == "$want" ]] || { echo "exports:"; echo "$got"; return 1; }
  # The first such line is the table's count, the second its address.
  addresses=$("$objdump_tool" -p "$lib" | sed -n 's/^\tExport Address Table[ \t]*\([0-9a-f]*\)$/\1/p' | head -n1)
  [[ $((16#$addresses)) == 5 ]] || { echo "$((16#$addresses)) exported addresses for 5 names"; return 1; }
}

# The runtimes (libgcc, libstdc++, winpthread) are linked in: the DLL needs
# only what every Windows 10 machine has.
dll_imports_only_system_dlls() {
  local imported unexpected
  imported=$(pe_imported_dlls "$lib")
  unexpected=$(grep -v -i -x -E 'KERNEL32\.dll|msvcrt\.dll' <<<"$imported" || true)
  [[ -z "$unexpected" ]] || { echo "unexpected imports: $unexpected"; return 1; }
}

# Address-space randomisation (above 4 GiB too) and no executable data.
dll_image_is_hardened() {
  local characteristics
  characteristics=$("$objdump_tool" -p "$lib" | sed -n '/^DllCharacteristics/,/^[A-Z]/p')
  grep -q HIGH_ENTROPY_VA <<<"$characteristics" && grep -q DYNAMIC_BASE <<<"$characteristics" &&
    grep -q NX_COMPAT <<<"$characteristics" || { echo "$characteristics"; return 1; }
}

# GCC keeps Windows' stack aligned to 16 bytes only, so a 32- or 64-byte
# aligned move of a spilled register would fault: every such move must be
# of memory the code aligned itself, never of a slot at the stack or frame
# pointer.
no_wide_aligned_move_on_the_stack() {
  local hits
  hits=$("$objdump_tool" -d --no-show-raw-insn "$lib" |
         grep -E '\svmov(aps|apd|dqa|dqa32|dqa64)\s' | grep -E '%[yz]mm' | grep -E '\(%r[sb]p' || true)
  [[ -z "$hits" ]] || { echo "$hits"; return 1; }
}

if [[ $format == pe ]]; then
  # Calls of the stack probe that a frame of more than a page begins with
  # (the mesher's section copy), and of the C runtime's memcpy and memset.
  allowed_callees='^(korvel_|_ZN6korvel(6mesher|7culling)|___chkstk_ms$|mem(cpy|set)$)'
  check "exactly the five entry points are exported, each by name" dll_exports_are_the_five_by_name
  check "no fused multiply-add instruction" no_fused_multiply_add
  for leaf in korvel_init korvel_get_version korvel_vec3_dot; do
    check "$leaf makes no call" function_has_no_call "$leaf"
  done
  check "the DLL imports only KERNEL32.dll and msvcrt.dll" dll_imports_only_system_dlls
  check "the image has ASLR (high entropy) and DEP" dll_image_is_hardened
  check "no 32- or 64-byte aligned move of a stack slot" no_wide_aligned_move_on_the_stack
  check "the entry points reach no heap, indirect call or library call but memcpy/memset and the stack probe" \
    entry_points_reach_no_heap_and_no_library_call
  finish_checks
  exit
fi

# ---- Linux's shared object ---------------------------------------------------

allowed_callees='^(korvel_|_ZN6korvel(6mesher|7culling)|mem(cpy|set)@plt$)'
check "exactly the five entry points are exported" exports_are_the_five
check "no exported symbol carries a version" exports_are_unversioned
check "no fused multiply-add instruction" no_fused_multiply_add
for leaf in korvel_init korvel_get_version korvel_vec3_dot; do
  check "$leaf makes no call" function_has_no_call "$leaf"
done
check "the stack is not executable" stack_not_executable "$lib"
check "dependencies are only libc and the C++ runtime" dependencies_are_expected
check "mimalloc is neither needed nor imported" no_mimalloc_import
check "the entry points reach no heap, indirect call or library call but memcpy/memset" \
  entry_points_reach_no_heap_and_no_library_call
check "the bundled heap is libmimalloc.so.3" bundled_heap_is_mimalloc3
finish_checks
