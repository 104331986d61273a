#!/usr/bin/env bash
# Installs mimalloc 3.x (libmimalloc3 + libmimalloc-dev) on Debian 12.
#
# Debian 12 (bookworm) ships only mimalloc 2.0.9. Debian 13 (trixie) ships
# 3.0.1, whose binary packages depend only on libc6 >= 2.34 and so install
# cleanly on bookworm. We fetch just those two .deb files through a private,
# throw-away apt configuration pointing at trixie: the machine's own
# /etc/apt/sources.list(.d) and package lists are never modified, and the
# download is verified against the Debian archive keyring already installed.
set -euo pipefail

want_major=3
packages=(libmimalloc3 libmimalloc-dev)

installed_version() {
  dpkg-query -W -f='${Version}' libmimalloc-dev 2>/dev/null || true
}

have=$(installed_version)
if [[ -n "$have" && "${have%%.*}" -ge "$want_major" ]] && dpkg -s libmimalloc3 >/dev/null 2>&1; then
  echo "mimalloc $have already installed"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-mimalloc: mimalloc 3.x is missing; as root run:" >&2
  echo "  bash $(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/install-mimalloc.sh" \
       "  # installs Debian 13's libmimalloc3 and libmimalloc-dev" >&2
  exit 1
fi

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[[ -r "$keyring" ]] || { echo "install-mimalloc: missing $keyring" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/debs"
# apt drops privileges to _apt for downloads; let it write where it must.
chmod 755 "$work"
chown -R _apt "$work/lists" "$work/debs" 2>/dev/null || true
cat > "$work/trixie.sources" <<SRC
Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: $keyring
SRC

apt_private=(
  -o Dir::Etc::sourcelist="$work/trixie.sources"
  -o Dir::Etc::sourceparts=/nonexistent
  -o Dir::State::Lists="$work/lists"
  -o APT::Get::List-Cleanup=false
)

apt-get "${apt_private[@]}" update -qq
(cd "$work/debs" && apt-get "${apt_private[@]}" download "${packages[@]}")

debs=("$work"/debs/*.deb)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]}"
echo "mimalloc $(installed_version) installed"
