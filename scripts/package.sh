#!/usr/bin/env bash
# Builds the release packages into dist/: the relocatable install tree as
# korvel-VERSION-Linux-x86_64.tar.gz and the same files as
# korvel_VERSION_amd64.deb (the library in /usr/lib/x86_64-linux-gnu), each
# with a .sha256 beside it; then the same two for 64-bit ARM Linux,
# cross-built (korvel-VERSION-Linux-aarch64.tar.gz, korvel_VERSION_arm64.deb
# in /usr/lib/aarch64-linux-gnu), which tests/shipping/cross_packages.sh
# checks under the emulator; the 64-bit Windows tree as
# korvel-VERSION-windows-x86_64.zip (korvel.dll, both import libraries, the
# headers and the CMake package), which tests/shipping/windows_zip.sh checks
# under Wine; the Python wheel of each Linux build
# (korvel-VERSION-py3-none-manylinux_2_34_x86_64.whl and _aarch64.whl,
# scripts/build-wheel.sh), the x86-64 one installed and tested by
# tests/shipping/wheel.sh; and the npm package, korvel-VERSION.tgz (npm run
# build && npm pack in web/).
#   scripts/package.sh            (installs what it needs when run as root)
#   scripts/package.sh --no-java  the same without the Java binding (the
#                                 jar and libkorvel_jni.so): no JDK needed
# KORVEL_BUILD_DIR picks the x86-64 build directory (default build-package/);
# the aarch64 one is build-package-aarch64/.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVEL_BUILD_DIR:-$repo/build-package}
dist=$repo/dist

java=ON
case ${1:-} in
  "") ;;
  --no-java) java=OFF; echo "package: without the Java binding (--no-java): no jar and no libkorvel_jni.so" ;;
  *) echo "usage: package.sh [--no-java]" >&2; exit 2 ;;
esac
if [[ $java == ON ]]; then
  bash "$repo/scripts/install.sh" build heap package wheel npm java aarch64 windows
else
  bash "$repo/scripts/install.sh" build heap package wheel npm aarch64_nojdk windows
fi

source "$repo/scripts/presets.sh"

# The package preset (CMakePresets.json): the tarball's tree is
# relocatable, lib/ and a korvel.pc that finds its prefix from its own
# place.
build_preset package "${KORVEL_BUILD_DIR:-}" -DKORVEL_BUILD_JAVA=$java

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" -G TGZ
# The package-deb preset, in the same folder: the .deb's tree is Debian's,
# the library in the multiarch folder and a korvel.pc that names /usr. Only
# the install rules change, so nothing is rebuilt.
build_preset package-deb "${KORVEL_BUILD_DIR:-}" -DKORVEL_BUILD_JAVA=$java >/dev/null
cpack --config "$build/CPackConfig.cmake" -B "$work" -G DEB

# aarch64: the same two presets, cross-built, in their own folder.
build_preset package-aarch64 "" -DKORVEL_BUILD_JAVA=$java
cpack --config "$repo/build-package-aarch64/CPackConfig.cmake" -B "$work" -G TGZ
build_preset package-deb-aarch64 "" -DKORVEL_BUILD_JAVA=$java >/dev/null
cpack --config "$repo/build-package-aarch64/CPackConfig.cmake" -B "$work" -G DEB

# The package-windows preset: korvel.dll cross-built, its zip, and the
# zip's consumers built and run under Wine.
build_preset package-windows >/dev/null
cpack --config "$repo/build-package-windows/CPackConfig.cmake" -B "$work" -G ZIP
bash "$repo/tests/shipping/windows_zip.sh" "$work"/korvel-*-windows-x86_64.zip

# The Python wheels, from the two Linux builds' libraries and heaps.
bash "$repo/scripts/build-wheel.sh" "$build" "$work"
bash "$repo/scripts/build-wheel.sh" "$repo/build-package-aarch64" "$work"

# The npm package: the WebAssembly module built from the sources, packed.
(cd "$repo/web" && npm run build && npm pack --pack-destination "$work")
for file in "$work"/*.whl "$work"/*.tgz; do
  (cd "$work" && sha256sum "$(basename "$file")" > "$file.sha256")
done

mkdir -p "$dist"
for package in "$work"/*.tar.gz "$work"/*.deb "$work"/*.zip "$work"/*.whl "$work"/*.tgz; do
  cp "$package" "$package.sha256" "$dist/"
  echo "$dist/$(basename "$package") ($(du -k "$package" | cut -f1) KiB)"
done
java_check=()
[[ $java == ON ]] || java_check=(--no-java)
bash "$repo/tests/shipping/cross_packages.sh" "${java_check[@]}" "$dist"/korvel-*-Linux-aarch64.tar.gz "$dist"/korvel_*_arm64.deb \
  "$dist"/korvel-*-py3-none-manylinux_*_aarch64.whl
bash "$repo/tests/shipping/wheel.sh" "$dist"/korvel-*-py3-none-manylinux_*_x86_64.whl
