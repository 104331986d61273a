# Sourced by the scripts that fetch from the Debian archive this machine
# already uses without touching its apt configuration
# (install-mimalloc.sh, fetch-benchmark-source.sh):
#
#   private_apt WORK TYPE SUITE URI KEYRING [FOLDER...]
#
# writes a throw-away source list in WORK (one entry: TYPE deb or deb-src,
# SUITE's main component at URI, signed by KEYRING) and its own package
# lists, makes WORK and each FOLDER (under WORK) writable by apt's download
# user, and sets apt_private to the apt-get options that use them and none
# of the machine's sources or lists.
private_apt() {
  local work=$1 type=$2 suite=$3 uri=$4 keyring=$5 folder
  shift 5
  mkdir -p "$work/lists/partial"
  # apt drops privileges to _apt for downloads; let it write where it must.
  chmod 755 "$work"
  for folder in "$work/lists" "$@"; do
    mkdir -p "$folder"
    chown -R _apt "$folder" 2>/dev/null || true
  done
  printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "$type" "$uri" "$suite" "$keyring" >"$work/private.sources"
  apt_private=(
    -o Dir::Etc::sourcelist="$work/private.sources"
    -o Dir::Etc::sourceparts=/nonexistent
    -o Dir::State::Lists="$work/lists"
    -o APT::Get::List-Cleanup=false
  )
}
