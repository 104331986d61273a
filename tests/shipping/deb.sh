#!/usr/bin/env bash
# On a clean Debian 12 machine, as a user would: install korvel's .deb with
# apt, build and run a C program through pkg-config, the Java example and
# the Python package with Debian's python3 (after apt-get install
# python3-numpy, which the package suggests), then install Debian 13's
# libmimalloc3 beside it (it must not conflict) and
# run the program again: it must keep taking its heap from korvel's private
# copy. The files must sit in Debian's multiarch library folder and
# pkg-config must print plain flags. Finally the package removes cleanly.
# Run as root:
#   bash tests/shipping/deb.sh PACKAGE.deb     (or - to read it from stdin)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$repo/scripts/ensure-packages.sh"
source "$repo/tests/shipping/heap_check.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"   # apt reads local packages as _apt
package=$work/korvel.deb
if [[ "${1:?usage: deb.sh PACKAGE.deb | -}" == - ]]; then
  cat > "$package"
else
  cp "$1" "$package"
fi
chmod 644 "$package"
libdir=/usr/lib/x86_64-linux-gnu
heap=$libdir/korvel/libmimalloc.so.3

echo "== install the package"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package"
python_package=/usr/lib/python3/dist-packages/korvel
for file in "$heap" "$libdir/libkorvel.so.1" "$libdir/pkgconfig/korvel.pc" "$libdir/cmake/korvel/korvelConfig.cmake" \
            "$libdir/libkorvel_jni.so" /usr/share/java/korvel.jar "$python_package/__init__.py"; do
  dpkg -L korvel | grep -qx "$file" || { echo "FAIL the package has no $file" >&2; exit 1; }
done
# Nothing of the library outside the multiarch folder, but the Python package.
if stray=$(dpkg -L korvel | grep '^/usr/lib/' | grep -v "^\($libdir\|$python_package\)\(/\|\$\)" |
           grep -vx '/usr/lib/python3\(/dist-packages\)\{0,1\}'); then
  echo "FAIL files outside $libdir:" $stray >&2
  exit 1
fi

echo "== C through pkg-config"
ensure_packages deb-consumer gcc libc6-dev pkg-config
# /usr/include and the multiarch folder are the system's own, so pkg-config
# leaves them out: the flags are the library's name alone.
flags=$(pkg-config --cflags --libs korvel | xargs)
[[ $flags == -lkorvel ]] || { echo "FAIL pkg-config prints '$flags', not plain -lkorvel" >&2; exit 1; }
# shellcheck disable=SC2046  # the flags are words
cc -std=c11 -Wall -Wextra -Werror "$repo/tests/packaging/consumer/pkg_config_consumer.c" \
  $(pkg-config --cflags --libs korvel) -o "$work/c_consumer"
heap_loaded_from "$heap" "$work/c_consumer"

echo "== Java, the library found on the JVM's default java.library.path"
ensure_packages deb-java openjdk-17-jdk-headless
heap_loaded_from "$heap" java -cp /usr/share/java/korvel.jar "$repo/examples/MeshAndCull.java"

echo "== Python: import korvel with Debian's python3, which finds the package in dist-packages"
ensure_packages deb-python python3 python3-numpy
(cd "$work" && unset KORVEL_LIBRARY LD_LIBRARY_PATH PYTHONPATH && heap_loaded_from "$heap" /usr/bin/python3 -c '
import korvel
import numpy as np
section = np.zeros(4096, np.uint8)
section[0] = 1
records = len(korvel.mesh_section(section))
mapped = {line.split()[-1] for line in open("/proc/self/maps") if "libkorvel" in line}
print(records, "records from", mapped)
assert records == 36 and mapped == {"'"$libdir"'/libkorvel.so.1.0.0"}, (records, mapped)
')

echo "== with the distribution's libmimalloc3 installed too"
ensure_packages deb-mimalloc --mimalloc
dpkg-query -W -f='${Status}\n' korvel | grep -q 'install ok installed' \
  || { echo "FAIL installing libmimalloc3 removed korvel" >&2; exit 1; }
heap_loaded_from "$heap" "$work/c_consumer"

echo "== remove the package"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq korvel
# The byte code the import above wrote goes too.
[[ ! -e "$heap" && ! -e "$libdir/libkorvel.so.1" && ! -e /usr/share/java/korvel.jar && ! -e "$python_package" ]] ||
  { echo "FAIL files left after purge" >&2; exit 1; }

echo "deb: installed, consumed, coexisted with libmimalloc3 and removed cleanly"
