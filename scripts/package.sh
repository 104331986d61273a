#!/usr/bin/env bash
# Builds the release packages into dist/: the relocatable install tree as
# korvel-VERSION-Linux-x86_64.tar.gz and the same files as
# korvel_VERSION_amd64.deb (the library in /usr/lib/x86_64-linux-gnu), each
# with a .sha256 beside it.
#   scripts/package.sh            (installs what it needs when run as root)
# KORVEL_BUILD_DIR picks the build directory (default build-package/).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVEL_BUILD_DIR:-$repo/build-package}
dist=$repo/dist

bash "$repo/scripts/install.sh" build heap package java

# The tarball's tree is relocatable: lib/, and a korvel.pc that finds its
# prefix from its own place.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_INSTALL=ON \
  -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_DEMO=OFF -DKORVEL_BUILD_EXAMPLES=OFF -DKORVEL_BUILD_JAVA=ON \
  -DCMAKE_INSTALL_LIBDIR=lib -DKORVEL_PKGCONFIG_PREFIX=
cmake --build "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" -G TGZ
# The .deb's tree is Debian's: the library in the multiarch folder and a
# korvel.pc that names /usr. Only the install rules change, so nothing is
# rebuilt.
cmake "$build" -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" \
  -DKORVEL_PKGCONFIG_PREFIX=/usr >/dev/null
cmake --build "$build"
cpack --config "$build/CPackConfig.cmake" -B "$work" -G DEB
mkdir -p "$dist"
for package in "$work"/*.tar.gz "$work"/*.deb; do
  cp "$package" "$package.sha256" "$dist/"
  echo "$dist/$(basename "$package") ($(du -k "$package" | cut -f1) KiB)"
done
