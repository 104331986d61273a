# Packages of the install tree, made with CPack (scripts/package.sh), for
# the architecture being built (x86-64, or aarch64 cross-built):
#   TGZ  korvel-VERSION-Linux-x86_64.tar.gz (-aarch64), the relocatable
#        tree itself (lib/, include/, share/), to unpack anywhere;
#   DEB  korvel_VERSION_amd64.deb (_arm64), the same files under /usr, the
#        library in Debian's multiarch folder (/usr/lib/x86_64-linux-gnu,
#        /usr/lib/aarch64-linux-gnu), the Python package in
#        /usr/lib/python3/dist-packages.
#
# One package holds the run-time and the development files: the headers and
# the CMake and pkg-config files are a few kilobytes, and a host that ships
# korvel to its users takes the run-time files out of the tree anyway (see
# the README's "Shipping korvel with your program").
#
# The bundled heap lives in lib/korvel/, a folder no loader search path
# names, so the package never conflicts with a distribution's libmimalloc3
# (/usr/lib/x86_64-linux-gnu/libmimalloc.so.3) and never shadows it.

set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR korvel)
set(CPACK_PACKAGE_CONTACT "korvel maintainers <maintainers@korvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "libkorvel.so turns a 16x16x16 section of block ids into a triangle list of face vertices and culls batches of boxes against a view frustum, through five C entry points. Ships its private heap (mimalloc 3) beside it, and its Python and Java bindings.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The architecture's names: the tarball's (the processor), Debian's, and
# its multiarch folder (CMakePresets.json's package-deb presets name it).
if(korvel_architecture STREQUAL "aarch64")
  set(korvel_debian_architecture arm64)
else()
  set(korvel_debian_architecture amd64)
endif()
set(CPACK_PACKAGE_FILE_NAME korvel-${PROJECT_VERSION}-Linux-${korvel_architecture})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR TGZ DEB)

# The .deb installs under /usr (CPack's default for it). Its library folder
# is the one the build was configured with: scripts/package.sh configures
# lib/ for the tarball and then Debian's multiarch folder for the .deb, with
# korvel.pc naming /usr as its prefix (KORVEL_PKGCONFIG_PREFIX).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${korvel_debian_architecture})
# Depends computed from the ELF files by dpkg-shlibdeps: libkorvel.so and
# the bundled heap need only libc6 (the library uses no C++ runtime). A
# cross build has no dpkg database of the target's libc6 to compute it
# from, so there it is written: the highest symbol version the files need
# is GLIBC_2.34, which tests/shipping/cross_packages.sh checks.
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# A shlibs file (libkorvel 1 korvel (>= VERSION)) for packages built against
# this one, and the ldconfig trigger that goes with a shared library.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The Python package (in /usr/lib/python3/dist-packages) needs NumPy, which
# C and C++ users do not: suggested, not required.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-numpy")
# Python writes byte code beside the modules when root imports them, files
# dpkg does not know of: the package removes them before its own files go.
cmake_path(ABSOLUTE_PATH KORVEL_INSTALL_PYTHONDIR BASE_DIRECTORY /usr OUTPUT_VARIABLE korvel_deb_python_dir)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/prerm.in ${PROJECT_BINARY_DIR}/deb/prerm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Windows: korvel-VERSION-windows-x86_64.zip, the install tree (bin/korvel.dll,
# lib/ with both import libraries and the CMake package, include/, LICENSE
# and README.txt at the top).
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME korvel-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
