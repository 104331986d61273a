# Sourced by the clean-machine checks. heap_loaded_from EXPECTED COMMAND...
# runs COMMAND with the loader's file trace on and fails unless the process
# loaded korvel's heap from EXPECTED (the private copy shipped beside the
# library), and from nowhere else.
heap_loaded_from() {
  local expected=$1; shift
  local trace loaded
  trace=$(mktemp)
  LD_DEBUG=files LD_DEBUG_OUTPUT="$trace" "$@"
  loaded=$(cat "$trace".* | sed -n 's/.*file=\([^ ]*libmimalloc[^ ]*\) .*/\1/p' | sort -u)
  rm -f "$trace" "$trace".*
  if [[ -z "$loaded" ]]; then
    echo "FAIL $1 loaded no mimalloc at all" >&2
    return 1
  fi
  local file
  for file in $loaded; do
    if [[ $(realpath "$file") != $(realpath "$expected") ]]; then
      echo "FAIL $1 loaded $file, not $expected" >&2
      return 1
    fi
  done
  echo "ok   $1 took its heap from $expected"
}
