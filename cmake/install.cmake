# Install rules: the shared object with its SONAME links, the public headers,
# a CMake package (korvel::korvel) and a pkg-config file.
#
# Off by default when korvel is a subproject: a host that add_subdirectory's
# it links the target directly and ships the library its own way, and must
# not get our headers and package files mixed into its install tree.
option(KORVEL_INSTALL "Generate korvel's install rules" ${korvel_is_top_level})
if(NOT KORVEL_INSTALL)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(korvel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/korvel)

# The exported target carries no link dependency: the library links no
# mimalloc at all (its heap opens a private copy at load), so consumers
# neither link it nor need its CMake package.
# (Windows: the DLL is the runtime file, in bin/, and its import library
# lib/libkorvel.dll.a the development one.)
install(TARGETS korvel korvel_cpp EXPORT korvel_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT korvel_runtime
          NAMELINK_COMPONENT korvel_development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT korvel_runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT korvel_development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Windows' other import library, for MSVC's toolchain (src/platform/windows.cmake).
if(korvel_msvc_import_library)
  install(FILES ${korvel_msvc_import_library}
    DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT korvel_development)
endif()
# The private heap beside the library, where only korvel looks for it
# (korvel/ is in no loader search path), and the licences that must travel
# with the two.
# The folders are made rwxr-xr-x whatever the umask: the library refuses a
# bundled heap in a folder that anyone but its owner (or root) can write.
if(NOT DEFINED CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
if(KORVEL_BUNDLE_MIMALLOC)
  install(FILES ${KORVEL_MIMALLOC_LIBRARY} RENAME libmimalloc.so.3
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvel
    COMPONENT korvel_runtime)
  install(FILES ${KORVEL_MIMALLOC_LICENSE} RENAME mimalloc-LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT korvel_runtime)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT korvel_runtime)
# The operating system's notes for the installed tree (Windows' README.txt).
if(korvel_os_install_readme)
  install(FILES ${korvel_os_install_readme} RENAME README.txt
    DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT korvel_development)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/korvel.h ${PROJECT_SOURCE_DIR}/include/korvel.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT korvel_development)

# The Python binding, where Debian's python3 looks for packages when the
# prefix is /usr (the .deb's /usr/lib/python3/dist-packages/korvel), and
# beside the tree's other files elsewhere (PYTHONPATH=PREFIX/lib/python3/dist-packages).
# The package folder gets a relative link libkorvel.so.1 to the tree's own
# library, which the binding loads before any other (but KORVEL_LIBRARY),
# so the installed tree works moved, and the heap beside the library's real
# file is the one found.
# On the systems whose build has the Python binding (korvel_os_parts).
set(KORVEL_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING
    "Where the Python package korvel is installed, relative to the prefix")
if("python" IN_LIST korvel_os_parts)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/korvel
    DESTINATION ${KORVEL_INSTALL_PYTHONDIR}
    COMPONENT korvel_python
    FILES_MATCHING PATTERN "*.py"
    PATTERN __pycache__ EXCLUDE)
  install(CODE "
    set(KORVEL_LINK_PACKAGE_DIR [[${KORVEL_INSTALL_PYTHONDIR}/korvel]])
    set(KORVEL_LINK_LIBRARY [[${CMAKE_INSTALL_LIBDIR}/libkorvel.so.${PROJECT_VERSION_MAJOR}]])
    include([[${CMAKE_CURRENT_LIST_DIR}/install_python_link.cmake]])"
    COMPONENT korvel_python)
endif()

install(EXPORT korvel_targets
  NAMESPACE korvel::
  FILE korvelTargets.cmake
  DESTINATION ${korvel_cmake_dir}
  COMPONENT korvel_development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/korvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/korvelConfig.cmake
  INSTALL_DESTINATION ${korvel_cmake_dir}
  NO_SET_AND_CHECK_MACRO
  NO_CHECK_REQUIRED_COMPONENTS_MACRO)
# The major version is the ABI: 1.x hosts keep working with any 1.y.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/korvelConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/korvelConfig.cmake ${PROJECT_BINARY_DIR}/korvelConfigVersion.cmake
  DESTINATION ${korvel_cmake_dir}
  COMPONENT korvel_development)

# korvel.pc finds its prefix from its own place (${pcfiledir}), so the
# installed tree can be moved or unpacked anywhere. A package for a fixed
# place (the .deb, under /usr) names its prefix instead, so that pkg-config
# prints plain paths, and none at all for the system's own folders.
# Directories given as absolute paths are kept as they are (then the prefix
# is the one installed to, known only at install time); relative ones are
# placed under ${prefix}.
set(KORVEL_PKGCONFIG_PREFIX "" CACHE STRING
    "The prefix korvel.pc names (e.g. /usr for a distribution package); empty: found from the file's own place")
function(korvel_pc_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
korvel_pc_dir(korvel_pc_libdir ${CMAKE_INSTALL_LIBDIR})
korvel_pc_dir(korvel_pc_includedir ${CMAKE_INSTALL_INCLUDEDIR})
set(korvel_pc_template ${CMAKE_CURRENT_LIST_DIR}/korvel.pc.in)
set(korvel_pc_staged ${PROJECT_BINARY_DIR}/pkgconfig/korvel.pc)
if(KORVEL_PKGCONFIG_PREFIX)
  set(korvel_pc_prefix_code "[[${KORVEL_PKGCONFIG_PREFIX}]]")
elseif(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(korvel_pc_prefix_code "\"\${CMAKE_INSTALL_PREFIX}\"")
else()
  # ${pcfiledir}/../.. for lib/pkgconfig: no trailing slash, so that the
  # paths pkg-config prints have no empty part (…/lib/pkgconfig/../../lib).
  file(RELATIVE_PATH korvel_pc_up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" korvel_pc_up "${korvel_pc_up}")
  set(korvel_pc_prefix_code "[[\${pcfiledir}/${korvel_pc_up}]]")
endif()
install(CODE "
  set(KORVEL_PC_PREFIX ${korvel_pc_prefix_code})
  set(KORVEL_PC_LIBDIR [[${korvel_pc_libdir}]])
  set(KORVEL_PC_INCLUDEDIR [[${korvel_pc_includedir}]])
  set(KORVEL_PC_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  set(KORVEL_PC_VERSION [[${PROJECT_VERSION}]])
  configure_file([[${korvel_pc_template}]] [[${korvel_pc_staged}]] @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       TYPE FILE FILES [[${korvel_pc_staged}]])"
  COMPONENT korvel_development)
include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
