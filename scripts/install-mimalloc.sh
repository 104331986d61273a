#!/usr/bin/env bash
# Installs mimalloc 3.x (libmimalloc3 + libmimalloc-dev) on Debian 12.
#
# Debian 12 (bookworm) ships only mimalloc 2.0.9. Debian 13 (trixie) ships
# 3.0.1, whose binary packages depend only on libc6 >= 2.34 and so install
# cleanly on bookworm. We fetch just those two .deb files through a private,
# throw-away apt configuration pointing at trixie on the Debian archive this
# machine already uses (the URI and keyring of its own apt sources): the
# machine's sources and package lists are never modified, and the download
# is verified against that keyring.
#
#   scripts/install-mimalloc.sh
#   scripts/install-mimalloc.sh --print-archive [SOURCES...]
#       prints "URI KEYRING" of the Debian archive named in SOURCES (deb822
#       .sources or one-line .list files; default the machine's own) and
#       installs nothing.
set -euo pipefail

want_major=3
packages=(libmimalloc3 libmimalloc-dev)
default_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# debian_archive FILE...: "URI KEYRING" of the first source that carries a
# Debian release's main archive (a release's own suite, not its -security,
# -updates or -backports, with the main component), from deb822 stanzas or
# one-line entries. A source with no keyring of its own gets the Debian archive
# keyring. Fails when no file names such an archive.
debian_archive() {
  awk -v default_keyring="$default_keyring" '
    function suite_is_release(suites,   n, i, s) {
      n = split(suites, s, /[ \t]+/)
      for (i = 1; i <= n; i++)
        if (s[i] ~ /^(buster|bullseye|bookworm|trixie|forky|duke|oldoldstable|oldstable|stable|testing)$/) return 1
      return 0
    }
    function has_main(components) { return (" " components " ") ~ /[ \t]main[ \t]/ }
    function found(uri, keyring) {
      sub(/\/+$/, "", uri)
      print uri, (keyring == "" ? default_keyring : keyring)
      done = 1
      exit
    }
    function end_stanza() {
      if (types ~ /(^|[ \t])deb([ \t]|$)/ && uris != "" && suite_is_release(suites) && has_main(components) &&
          enabled != "no") {
        split(uris, u, /[ \t]+/)
        found(u[1], signed)
      }
      types = uris = suites = components = signed = enabled = ""
    }
    FNR == 1 { if (deb822) end_stanza(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 {
      if ($0 ~ /^[ \t]*$/) { end_stanza(); next }
      if ($0 ~ /^[ \t]*#/ || $0 ~ /^[ \t]/) next
      key = tolower($0); sub(/:.*/, "", key)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
      if (key == "types") types = value
      else if (key == "uris") uris = value
      else if (key == "suites") suites = value
      else if (key == "components") components = value
      else if (key == "signed-by") signed = value
      else if (key == "enabled") enabled = tolower(value)
      next
    }
    /^[ \t]*deb[ \t]/ {
      line = $0; sub(/#.*/, "", line); sub(/^[ \t]*deb[ \t]+/, "", line)
      keyring = ""
      if (line ~ /^\[/) {
        options = line; sub(/\].*/, "", options); sub(/^\[/, "", options)
        sub(/^[^]]*\][ \t]*/, "", line)
        n = split(options, o, /[ \t]+/)
        for (i = 1; i <= n; i++) if (o[i] ~ /^signed-by=/) { keyring = o[i]; sub(/^signed-by=/, "", keyring) }
      }
      n = split(line, f, /[ \t]+/)
      if (n >= 3 && suite_is_release(f[2])) {
        components = ""
        for (i = 3; i <= n; i++) components = components " " f[i]
        if (has_main(components)) found(f[1], keyring)
      }
    }
    END { if (!done && deb822) end_stanza(); if (!done) exit 1 }
  ' "$@"
}

machine_sources() {
  compgen -G "/etc/apt/sources.list.d/*.sources" || true
  compgen -G "/etc/apt/sources.list.d/*.list" || true
  [[ -f /etc/apt/sources.list ]] && echo /etc/apt/sources.list
  return 0
}

if [[ ${1:-} == --print-archive ]]; then
  shift
  if (($# == 0)); then mapfile -t sources < <(machine_sources); set -- "${sources[@]}"; fi
  debian_archive "$@"
  exit
fi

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

mapfile -t sources < <(machine_sources)
if ((${#sources[@]} == 0)) || ! archive=$(debian_archive "${sources[@]}"); then
  echo "install-mimalloc: no Debian archive with a main component in this machine's apt sources" >&2
  exit 1
fi
read -r uri keyring <<<"$archive"
[[ -r "$keyring" ]] || { echo "install-mimalloc: missing $keyring" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"
private_apt "$work" deb trixie "$uri" "$keyring" "$work/debs"

apt-get "${apt_private[@]}" update -qq
(cd "$work/debs" && apt-get "${apt_private[@]}" download "${packages[@]}")

debs=("$work"/debs/*.deb)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]}"
echo "mimalloc $(installed_version) installed"
