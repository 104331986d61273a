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

# The exported target carries no link dependency: mimalloc is a PRIVATE
# dependency of a shared object, found at run time through its DT_NEEDED
# entry, so consumers neither link it nor need its CMake package.
install(TARGETS korvel EXPORT korvel_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT korvel_runtime
          NAMELINK_COMPONENT korvel_development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/korvel.h ${PROJECT_SOURCE_DIR}/include/korvel.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT korvel_development)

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

# korvel.pc is written at install time, not configure time, so that its
# prefix is the one actually installed to (`cmake --install --prefix P`
# and CPack both choose it late). Directories given as absolute paths are
# kept as they are; relative ones are placed under ${prefix}.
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
install(CODE "
  set(KORVEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(KORVEL_PC_LIBDIR [[${korvel_pc_libdir}]])
  set(KORVEL_PC_INCLUDEDIR [[${korvel_pc_includedir}]])
  set(KORVEL_PC_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  set(KORVEL_PC_VERSION [[${PROJECT_VERSION}]])
  configure_file([[${korvel_pc_template}]] [[${korvel_pc_staged}]] @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       TYPE FILE FILES [[${korvel_pc_staged}]])"
  COMPONENT korvel_development)
