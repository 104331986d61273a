# Reads `objdump -d` of a shared object and prints one "caller callee" line
# for every direct call or jump that leaves its function, and "caller *" for
# an indirect one (through a register, memory or the PLT's GOT slot). The
# architecture's mnemonics come in as regular expressions (check_binary.sh):
# -v direct=... (a call or jump, its prefixes included) and -v indirect=...
# (one through a register or memory).
/^[0-9a-f]+ <[^>]*>:$/ { fn = $2; gsub(/[<>:]/, "", fn); next }
# A PLT stub's own jumps (to the GOT, or to the lazy-binding resolver, which
# objdump may label with the nearest symbol, _init) are the loader's: the
# stub itself is the edge to the library function.
fn ~ /@plt$/ { next }
# Likewise a PE import thunk's jump through its import address slot
# (__imp_NAME): the call of the thunk is the edge.
/<__imp_[^>]*>/ { next }
$0 ~ ("^[ \t]+[0-9a-f]+:[ \t]+" direct "[ \t]") {
  sub(/[ \t]+\/\/ .*$/, "")  # objdump's comment after an AArch64 branch (// b.none)
  if ($0 ~ indirect) { print fn, "*"; next }
  t = $NF; gsub(/[<>]/, "", t); sub(/\+0x[0-9a-f]+$/, "", t)
  if (t != fn) print fn, t
}
