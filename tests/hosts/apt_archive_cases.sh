#!/usr/bin/env bash
# The Debian archive scripts/install-mimalloc.sh takes from a machine's apt
# sources, over a table of source files in both formats: the release's main
# archive is found past security, update and third-party entries, with its
# own keyring or the archive keyring, and a machine with none is refused.
#
#   apt_archive_cases.sh INSTALL_MIMALLOC_SH WORK_DIR
set -u
script=${1:?usage: apt_archive_cases.sh INSTALL_MIMALLOC_SH WORK_DIR}
work=${2:?usage: apt_archive_cases.sh INSTALL_MIMALLOC_SH WORK_DIR}
rm -rf "$work" && mkdir -p "$work"
archive_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
passed=0 failed=0

# case NAME EXPECTED FILE:CONTENT...  (EXPECTED "" means it must fail)
case_() {
  local name=$1 expected=$2 dir=$work/$1 files=() entry got status
  shift 2
  mkdir -p "$dir"
  for entry in "$@"; do
    printf '%b' "${entry#*:}" >"$dir/${entry%%:*}"
    files+=("$dir/${entry%%:*}")
  done
  got=$(bash "$script" --print-archive "${files[@]}" 2>&1)
  status=$?
  if [[ -z $expected && $status -ne 0 ]] || [[ -n $expected && $status -eq 0 && $got == "$expected" ]]; then
    passed=$((passed + 1)); echo "ok   $name"
  else
    failed=$((failed + 1)); echo "FAIL $name: got '$got' (status $status), want '${expected:-failure}'"
  fi
}

security='Types: deb\nURIs: http://mirror.invalid/debian-security\nSuites: bookworm-security\nComponents: main\nSigned-By: /k/security.gpg\n'
main822='Types: deb\n# a comment\nURIs: http://mirror.invalid/debian/ http://other.invalid/debian\nSuites: bookworm bookworm-updates\nComponents: main contrib\nSigned-By: /k/debian.gpg\n'
thirdparty='Types: deb\nURIs: http://vendor.invalid/node\nSuites: nodistro\nComponents: main\nSigned-By: /k/vendor.gpg\n'

case_ deb822.security_first "http://mirror.invalid/debian /k/debian.gpg" "debian.sources:$security\n$main822"
case_ deb822.no_blank_line_at_end "http://mirror.invalid/debian /k/debian.gpg" "debian.sources:${main822%\\n}"
case_ deb822.third_party_file_first "http://mirror.invalid/debian /k/debian.gpg" \
  "a.sources:$thirdparty" "debian.sources:$main822"
case_ deb822.no_keyring "http://mirror.invalid/debian $archive_keyring" \
  'debian.sources:Types: deb-src deb\nURIs: http://mirror.invalid/debian\nSuites: trixie\nComponents: main\n'
case_ deb822.disabled_stanza "http://second.invalid/debian /k/debian.gpg" \
  "debian.sources:Enabled: no\n$main822\nTypes: deb\nURIs: http://second.invalid/debian\nSuites: stable\nComponents: main\nSigned-By: /k/debian.gpg\n"
case_ deb822.source_only "" 'debian.sources:Types: deb-src\nURIs: http://mirror.invalid/debian\nSuites: bookworm\nComponents: main\n'
case_ deb822.no_main "" 'debian.sources:Types: deb\nURIs: http://mirror.invalid/debian\nSuites: bookworm\nComponents: non-free\n'
case_ deb822.only_third_party_and_security "" "a.sources:$thirdparty" "debian.sources:$security"
case_ list.signed_by_option "http://mirror.invalid/debian /k/debian.gpg" \
  'sources.list:# deb http://commented.invalid/debian bookworm main\ndeb http://mirror.invalid/debian-security bookworm-security main\ndeb [arch=amd64 signed-by=/k/debian.gpg] http://mirror.invalid/debian bookworm main contrib\n'
case_ list.plain "http://mirror.invalid/debian $archive_keyring" \
  'sources.list:deb-src http://src.invalid/debian bookworm main\n  deb http://mirror.invalid/debian/ bookworm main # trailing comment\n'
case_ list.no_release "" 'sources.list:deb http://vendor.invalid/apt cloud-sdk-bookworm main\n'
case_ mixed.list_after_sources "http://mirror.invalid/debian /k/debian.gpg" \
  "debian.sources:$security" 'sources.list:deb [signed-by=/k/debian.gpg] http://mirror.invalid/debian bookworm main\n'
case_ empty "" 'sources.list:'

echo "$passed passed, $failed failed"
((failed == 0))
