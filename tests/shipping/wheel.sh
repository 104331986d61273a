#!/usr/bin/env bash
# The Python wheel as a user meets it: installed with pip into a fresh
# virtual environment, then used with no KORVEL_LIBRARY and no
# LD_LIBRARY_PATH from a folder away from the repository. The package must
# hold the library and its heap with no write right for group or others,
# mesh a block to 36 records through the library inside it, and have the
# wheel's heap mapped: korvel's sealed copy of it, /memfd:korvel-heap-DIGEST
# in /proc/self/maps. Then the binding's own tests (python/tests) run with
# that interpreter against the installed package.
#
#   tests/shipping/wheel.sh WHEEL
#   tests/shipping/wheel.sh - NAME < WHEEL     the wheel read from stdin,
#                                              NAME its file name
#   tests/shipping/wheel.sh --as-new-user ...  (as root) all of it as a
#                                              user made for the run, as
#                                              pip installs for a user
#
# NumPy and pytest are Debian's (python3-numpy, python3-pytest): the
# environment is made with --system-site-packages, so pip finds NumPy
# installed and downloads nothing. As root, it installs what it needs.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$repo/scripts/ensure-packages.sh"
usage="usage: wheel.sh [--as-new-user] WHEEL | - NAME"
fail() { echo "FAIL $*" >&2; exit 1; }

as_new_user=0
if [[ ${1:-} == --as-new-user ]]; then
  as_new_user=1
  shift
fi
ensure_packages wheel-check python3 python3-venv python3-numpy python3-pytest

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
if [[ ${1:?$usage} == - ]]; then
  wheel=$work/${2:?$usage}
  cat > "$wheel"
else
  wheel=$work/$(basename "$1")
  cp "$1" "$wheel"
fi
chmod 644 "$wheel"

if ((as_new_user)); then
  [[ $(id -u) == 0 ]] || fail "--as-new-user needs root"
  user=korvel-wheel-$$
  useradd --create-home "$user"
  trap 'userdel --remove "$user" 2>/dev/null; rm -rf "$work"' EXIT
  runuser -u "$user" -- bash "$repo/tests/shipping/wheel.sh" "$wheel"
  exit
fi

echo "== pip install the wheel into a new virtual environment, as $(id -un)"
cd "$work"
/usr/bin/python3 -m venv --system-site-packages venv
venv/bin/pip install --quiet "$wheel"

site=$(venv/bin/python -c 'import sysconfig; print(sysconfig.get_path("purelib"))')
package=$site/korvel
for file in "$package" "$package/libkorvel.so.1" "$package/korvel" "$package/korvel/libmimalloc.so.3"; do
  [[ -e $file && ! -L $file ]] || fail "the installed package has no $file"
  [[ $(stat -c %U "$file") == $(id -un) ]] || fail "$file is not the installing user's"
  (($((8#$(stat -c %a "$file") & 8#022)) == 0)) || fail "$file is writable by group or others ($(stat -c %A "$file"))"
done

echo "== import korvel with no KORVEL_LIBRARY and no LD_LIBRARY_PATH"
digest=$(sha256sum "$package/korvel/libmimalloc.so.3" | cut -c1-64)
out=$(env -u KORVEL_LIBRARY -u LD_LIBRARY_PATH -u PYTHONPATH venv/bin/python -c '
import sys
import numpy as np
import korvel

section = np.zeros((16, 16, 16), np.uint8)
section[0, 0, 0] = 1
print(len(korvel.mesh_section(section)), "records")
maps = [line.split(maxsplit=5)[-1].strip() for line in open("/proc/self/maps")]
print("library:", sorted({name for name in maps if "libkorvel" in name}))
print("heaps:", sorted({name for name in maps if "mimalloc" in name or "korvel-heap" in name}))
')
echo "$out"
[[ $out == *"36 records"* ]] || fail "the package did not mesh a block to 36 records"
[[ $out == *"library: ['$package/libkorvel.so.1']"* ]] || fail "the library mapped is not the package's own"
[[ $out == *"heaps: ['/memfd:korvel-heap-$digest (deleted)']"* ]] || fail "the heap mapped is not the wheel's sealed copy"
echo "ok   the installed wheel meshed a block with its own library and heap"

echo "== the binding's tests against the installed package"
tests=$repo/python/tests
env -u KORVEL_LIBRARY -u LD_LIBRARY_PATH -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1 \
  venv/bin/python -c 'import korvel, sys; sys.exit(0 if korvel.__file__.startswith(sys.argv[1]) else 1)' "$site" ||
  fail "the tests would import another korvel than the installed one"
env -u KORVEL_LIBRARY -u LD_LIBRARY_PATH -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1 \
  venv/bin/python -m pytest -q -p no:cacheprovider "$tests"
echo "wheel: installed by pip, meshed with its own library and heap, and passed the binding's tests"
