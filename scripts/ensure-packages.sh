# Sourced by the install scripts:
#
#   ensure_packages WHO [--mimalloc] [--mimalloc2] [--node] PACKAGE...
#
# installs what is missing of the Debian packages, of mimalloc 3 (Debian 13's
# libmimalloc3 and libmimalloc-dev, scripts/install-mimalloc.sh), of the
# unpacked mimalloc 2 the heap tests preload (scripts/fetch-mimalloc2.sh) and
# of a Node that web/package.json supports (Debian's nodejs, and npm when
# none is on PATH, only where the Node on PATH is older or missing and the
# machine's apt sources offer one new enough). Does nothing when all are present. When not root, it
# installs nothing and prints, once, every command that would: one apt-get
# line and the scripts by paths that work from any folder.
korvel_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$korvel_scripts/packages.sh"

korvel_mimalloc3_installed() {
  local version
  version=$(dpkg-query -W -f='${Version}' libmimalloc-dev 2>/dev/null) || return 1
  [[ "${version%%.*}" =~ ^[0-9]+$ ]] && ((${version%%.*} >= 3)) && dpkg -s libmimalloc3 >/dev/null 2>&1
}

korvel_target_arm64_unpacked() {
  [[ -f /var/cache/korvel-targets/arm64/.fetched && -f /var/cache/korvel-targets/arm64/python/.fetched ]]
}

korvel_mimalloc2_unpacked() {
  compgen -G "/var/cache/korvel-tests/mimalloc2/usr/lib/*/libmimalloc.so.2*" >/dev/null
}

# The oldest Node the web package supports: its engines field, which says
# ">=VERSION" (20.19, say).
korvel_node_minimum() {
  local minimum
  minimum=$(sed -n 's/^ *"node": *">= *\([0-9][0-9.]*\)".*/\1/p' "$korvel_scripts/../web/package.json")
  [[ -n $minimum ]] || { echo "ensure-packages: web/package.json's engines.node is not of the form \">=VERSION\"" >&2; return 1; }
  echo "$minimum"
}

# Whether the node on PATH (whoever installed it) is one the package supports.
korvel_supported_node() {
  local version minimum
  version=$(node --version 2>/dev/null) || return 1
  minimum=$(korvel_node_minimum) || return 1
  dpkg --compare-versions "${version#v}" ge "$minimum" 2>/dev/null
}

# No supported node on PATH: Debian's nodejs (and npm) when the machine's
# apt sources offer one new enough, else a word on what is missing.
korvel_want_node() {
  local minimum candidate
  minimum=$(korvel_node_minimum) || return 0
  candidate=$(apt-cache policy nodejs 2>/dev/null | sed -n 's/^ *Candidate: //p')
  if ! korvel_package_installed nodejs && [[ -n $candidate && $candidate != "(none)" ]] &&
     dpkg --compare-versions "${candidate#*:}" ge "$minimum" 2>/dev/null; then
    missing+=(nodejs)
    command -v npm >/dev/null || korvel_package_installed npm || missing+=(npm)
  else
    echo "$who: the web package needs Node $minimum or later (web/package.json), and the machine has" \
         "$(node --version 2>/dev/null || echo "no node on PATH"); its apt sources offer nodejs ${candidate:-(none)}." \
         "Install a newer Node and run this again." >&2
  fi
}

korvel_package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

ensure_packages() {
  local who=$1; shift
  local want_mimalloc=0 want_mimalloc2=0 want_arm64=0 missing=() package
  while (($#)); do
    case $1 in
      --mimalloc) want_mimalloc=1 ;;
      --mimalloc2) want_mimalloc2=1 ;;
      --target-arm64) want_arm64=1 ;;
      # A supported node on PATH is kept, whatever installed it: Debian's
      # nodejs would only add an older one beside it. Debian's npm goes with
      # Debian's nodejs; a node from elsewhere usually brings its own npm,
      # which Debian's would conflict with.
      --node) korvel_supported_node || korvel_want_node ;;
      *) korvel_package_installed "$1" || missing+=("$1") ;;
    esac
    shift
  done
  ((want_mimalloc)) && korvel_mimalloc3_installed && want_mimalloc=0
  ((want_mimalloc2)) && korvel_mimalloc2_unpacked && want_mimalloc2=0
  ((want_arm64)) && korvel_target_arm64_unpacked && want_arm64=0
  ((${#missing[@]} || want_mimalloc || want_mimalloc2 || want_arm64)) || return 0

  # Sorted and de-duplicated: parts share packages.
  if ((${#missing[@]})); then
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  fi
  if [[ $(id -u) -ne 0 ]]; then
    echo "$who: some of what it needs is missing; as root run:" >&2
    ((${#missing[@]})) && echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    ((want_mimalloc)) && echo "  bash $korvel_scripts/install-mimalloc.sh    # mimalloc 3 from Debian 13" >&2
    ((want_mimalloc2)) && echo "  bash $korvel_scripts/fetch-mimalloc2.sh    # Debian 12's mimalloc 2, unpacked for a test" >&2
    ((want_arm64)) && echo "  bash $korvel_scripts/fetch-target-packages.sh arm64 --python    # the target's packages, unpacked" >&2
    echo "then run this command again." >&2
    return 1
  fi
  if ((${#missing[@]})); then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if ((want_mimalloc)); then bash "$korvel_scripts/install-mimalloc.sh"; fi
  if ((want_mimalloc2)); then bash "$korvel_scripts/fetch-mimalloc2.sh"; fi
  if ((want_arm64)); then bash "$korvel_scripts/fetch-target-packages.sh" arm64 --python; fi
}
