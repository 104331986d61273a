# Sourced by the clean-machine checks. heap_loaded_from EXPECTED COMMAND...
# runs COMMAND with the loader's file trace on and fails unless the process
# took korvel's heap from EXPECTED (the private copy shipped beside the
# library), and from nowhere else.
#
# korvel copies the file beside its own real file into a sealed memfd,
# checks that it is the one it was built with, and has the loader open the
# memfd, /proc/PID/task/TID/fd/N. So the trace must show one such load, made
# by the libkorvel that sits beside EXPECTED's korvel/ folder, and no
# libmimalloc loaded by any name.
heap_loaded_from() {
  local expected=$1; shift
  local trace loads by_name library loader
  trace=$(mktemp)
  LD_DEBUG=files LD_DEBUG_OUTPUT="$trace" "$@"
  loads=$(cat "$trace".* | sed -n 's/.*file=\/proc\/[0-9]*\/task\/[0-9]*\/fd\/[0-9]* \[0\]; *dynamically loaded by \([^ ]*\) .*/\1/p' | sort -u)
  by_name=$(cat "$trace".* | sed -n 's/.*file=\([^ ]*libmimalloc[^ ]*\) .*/\1/p' | sort -u | tr '\n' ' ')
  rm -f "$trace" "$trace".*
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
