#!/usr/bin/env bash
# On a clean Debian 12 machine, as a host's developer would: build korvel,
# install it to a prefix, move that prefix elsewhere, remove the system's
# mimalloc 3, then build and run against the moved tree a C program through
# pkg-config (whose libdir must be a plain path into the moved tree), a C++
# program through find_package, the Python example through the tree's
# Python package (PYTHONPATH=PREFIX/lib/python3/dist-packages, nothing
# else), the Java example and the demo. Each must work and take its heap
# from the tree's private copy.
# Run as root (it installs and removes packages):
#   bash tests/shipping/install_tree.sh
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$repo/scripts/ensure-packages.sh"
source "$repo/tests/shipping/heap_check.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ensure_packages install-tree --mimalloc "${korvel_build_packages[@]}" "${korvel_demo_packages[@]}" \
  python3 python3-numpy "${korvel_java_packages[@]}"

echo "== build and install to a prefix, then move it"
cmake -S "$repo" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_EXAMPLES=OFF -DKORVEL_BUILD_DEMO=ON -DKORVEL_BUILD_JAVA=ON
cmake --build "$work/build"
cmake --install "$work/build" --prefix "$work/installed"
mkdir -p "$work/elsewhere"
mv "$work/installed" "$work/elsewhere/korvel"
prefix=$work/elsewhere/korvel
heap=$prefix/lib/korvel/libmimalloc.so.3

echo "== remove the system's mimalloc 3"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq libmimalloc3 libmimalloc-dev
if ldconfig -p | grep -q 'libmimalloc\.so\.3'; then
  echo "FAIL libmimalloc.so.3 is still in the loader's cache" >&2
  exit 1
fi

echo "== C through pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
libdir=$(pkg-config --variable=libdir korvel)
[[ $libdir == "$prefix/lib/pkgconfig/../../lib" && $(realpath "$libdir") == "$(realpath "$prefix/lib")" ]] ||
  { echo "FAIL pkg-config's libdir is '$libdir', not the moved tree's lib/" >&2; exit 1; }
# shellcheck disable=SC2046  # the flags are words
cc -std=c11 -Wall -Wextra -Werror "$repo/tests/packaging/consumer/pkg_config_consumer.c" \
  $(pkg-config --cflags --libs korvel) -Wl,-rpath,"$libdir" -o "$work/c_consumer"
heap_loaded_from "$heap" "$work/c_consumer"

echo "== C++ through find_package"
cmake -S "$repo/tests/packaging/consumer" -B "$work/cxx" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DKORVEL_EXPECTED_PREFIX="$prefix" \
  -DKORVEL_EXPECTED_VERSION="$(pkg-config --modversion korvel)"
cmake --build "$work/cxx"
heap_loaded_from "$heap" "$work/cxx/korvel_consumer"

echo "== the Python example through the tree's package"
(unset KORVEL_LIBRARY LD_LIBRARY_PATH
 PYTHONPATH="$prefix/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
   heap_loaded_from "$heap" /usr/bin/python3 "$repo/examples/cull_boxes.py")

echo "== the Java example, the library found through java.library.path"
heap_loaded_from "$heap" java -Djava.library.path="$prefix/lib" -cp "$prefix/share/java/korvel.jar" \
  "$repo/examples/MeshAndCull.java"

echo "== the demo"
heap_loaded_from "$heap" "$work/build/demo/korvel_demo" --library "$prefix/lib/libkorvel.so.1" \
  --out "$work/demo.png" --top-out "$work/demo-top.png" --obj "$work/world.obj"
for file in demo.png demo-top.png world.obj; do
  [[ -s "$work/$file" ]] || { echo "FAIL the demo wrote no $file" >&2; exit 1; }
done

echo "install tree: every consumer ran on the moved tree without the system's mimalloc"
