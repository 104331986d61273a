# Sourced by the clean-machine checks. heap_loaded_from EXPECTED COMMAND...
# runs COMMAND with the loader's file trace on and an audit module
# (heap_audit.c) watching what it opens, and fails unless the process took
# korvel's heap from EXPECTED (the private copy shipped beside the
# library), and from nowhere else.
#
# korvel copies the file beside its own real file into a sealed memfd named
# for the SHA-256 it was built with, checks it there, and has the loader
# open the memfd, /proc/PID/task/TID/fd/N; the system's mimalloc, when
# korvel falls back to it, goes the same way under another memfd name. So
# the audit must see exactly one such load, of the memfd named for
# EXPECTED's digest, the trace must show it made by the libkorvel that sits
# beside EXPECTED's korvel/ folder, and no libmimalloc may be loaded by any
# name.
heap_check_audit=""
heap_check_audit_module() {
  if [[ -z $heap_check_audit ]]; then
    heap_check_audit=$(mktemp --suffix=.so)
    cc -shared -fPIC -O2 -o "$heap_check_audit" "$(dirname "${BASH_SOURCE[0]}")/heap_audit.c"
  fi
  echo "$heap_check_audit"
}

heap_loaded_from() {
  local expected=$1; shift
  local trace loads by_name library loader
  local audit audited expected_memfd
  trace=$(mktemp)
  audited=$(mktemp)
  audit=$(heap_check_audit_module)
  LD_AUDIT=$audit KORVEL_HEAP_AUDIT_OUTPUT=$audited LD_DEBUG=files LD_DEBUG_OUTPUT="$trace" "$@"
  loads=$(cat "$trace".* | sed -n 's/.*file=\/proc\/[0-9]*\/task\/[0-9]*\/fd\/[0-9]* \[0\]; *dynamically loaded by \([^ ]*\) .*/\1/p' | sort -u)
  by_name=$(cat "$trace".* | sed -n 's/.*file=\([^ ]*libmimalloc[^ ]*\) .*/\1/p' | sort -u | tr '\n' ' ')
  rm -f "$trace" "$trace".*
  expected_memfd="/memfd:korvel-heap-$(sha256sum "$expected" | cut -d' ' -f1) (deleted)"
  if [[ $(cut -d' ' -f2- "$audited" | sort -u) != "$expected_memfd" ]]; then
    echo "FAIL $1 mapped as its heap: $(cut -d' ' -f2- "$audited" | sort -u | tr '\n' ';'), not $expected_memfd" >&2
    rm -f "$audited"
    return 1
  fi
  rm -f "$audited"
  if [[ -n "$by_name" ]]; then
    echo "FAIL $1 loaded $by_name, not the copy $expected" >&2
    return 1
  fi
  if [[ -z "$loads" ]]; then
    echo "FAIL $1 loaded no heap at all" >&2
    return 1
  fi
  library=$(dirname "$(dirname "$(realpath "$expected")")")
  for loader in $loads; do
    if [[ $(dirname "$(realpath "$loader")") != "$library" ]]; then
      echo "FAIL $1 loaded a heap for $loader, not for the library beside $expected" >&2
      return 1
    fi
  done
  echo "ok   $1 took its heap from $expected"
}
