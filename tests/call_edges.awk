# Reads `objdump -d` of a shared object and prints one "caller callee" line
# for every direct call or jump that leaves its function, and "caller *" for
# an indirect one (through a register, memory or the PLT's GOT slot).
/^[0-9a-f]+ <[^>]*>:$/ { fn = $2; gsub(/[<>:]/, "", fn); next }
/^[ \t]+[0-9a-f]+:[ \t]+(notrack[ \t]+)?(call|jmp)[ \t]/ {
  if ($0 ~ /(call|jmp)[ \t]+\*/) { print fn, "*"; next }
  t = $NF; gsub(/[<>]/, "", t); sub(/\+0x[0-9a-f]+$/, "", t)
  if (t != fn) print fn, t
}
