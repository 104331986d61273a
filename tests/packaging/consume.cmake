# Installs korvel and builds hosts against it, as a packager and a user
# would. Run by CTest as `cmake -D...=... -P consume.cmake`, one MODE each:
#
#   install          install the runtime, then the development component,
#                    into WORK_DIR/prefix, checking the files of each
#   find_package     build and run consumer/ through find_package(korvel)
#   pkg_config       build and run pkg_config_consumer.c through pkg-config
#   add_subdirectory build and run consumer/ with korvel's source tree as a
#                    subproject, and check korvel installs nothing there
#
# Inputs: MODE BUILD_DIR SOURCE_DIR CONSUMER_DIR WORK_DIR CONFIG GENERATOR
# C_COMPILER CXX_COMPILER PKG_CONFIG LIBDIR INCLUDEDIR DOCDIR DATADIR PYTHONDIR VERSION
# SOVERSION BUNDLED_HEAP JAVA_BINDING; for a cross build TOOLCHAIN_FILE, which
# the consumers are built with too, and EMULATOR, the command (words apart)
# that runs them.
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK_DIR}/prefix)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
set(cross_options)
if(TOOLCHAIN_FILE)
  set(cross_options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
set(library libkorvel.so)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

function(capture out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The files under `root`, exactly.
function(expect_files root)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  list(SORT found)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT "${found}" STREQUAL "${expected}")
    string(REPLACE ";" "\n  " found "${found}")
    string(REPLACE ";" "\n  " expected "${expected}")
    message(FATAL_ERROR "${root} holds\n  ${found}\nbut should hold\n  ${expected}")
  endif()
endfunction()

function(expect_symlink link target)
  file(READ_SYMLINK ${link} found)
  if(NOT found STREQUAL target)
    message(FATAL_ERROR "${link} points to '${found}', not '${target}'")
  endif()
endfunction()

function(expect_no_mention file word)
  file(READ ${file} text)
  string(FIND "${text}" "${word}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file} mentions ${word}: consumers would need it too")
  endif()
endfunction()

function(install_component component)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG} --component ${component})
endfunction()

function(check_install)
  file(REMOVE_RECURSE ${prefix})
  set(real_file ${LIBDIR}/${library}.${VERSION})
  set(soname_link ${LIBDIR}/${library}.${SOVERSION})
  set(namelink ${LIBDIR}/${library})

  # What a run-time package ships: the library under its SONAME, its private
  # heap where only korvel looks (when bundled), and the licences of both.
  set(runtime_files ${real_file} ${soname_link} ${DOCDIR}/LICENSE)
  if(BUNDLED_HEAP)
    list(APPEND runtime_files ${LIBDIR}/korvel/libmimalloc.so.3 ${DOCDIR}/mimalloc-LICENSE)
  endif()
  if(JAVA_BINDING)
    list(APPEND runtime_files ${LIBDIR}/libkorvel_jni.so ${DATADIR}/java/korvel.jar)
  endif()
  install_component(korvel_runtime)
  expect_files(${prefix} ${runtime_files})
  expect_symlink(${prefix}/${soname_link} ${library}.${VERSION})

  # What a development package adds: the link-time name, headers, packages.
  install_component(korvel_development)
  string(TOLOWER "${CONFIG}" config)
  set(cmake_dir ${LIBDIR}/cmake/korvel)
  expect_files(${prefix} ${runtime_files} ${namelink}
    ${INCLUDEDIR}/korvel.h ${INCLUDEDIR}/korvel.hpp
    ${cmake_dir}/korvelConfig.cmake ${cmake_dir}/korvelConfigVersion.cmake
    ${cmake_dir}/korvelTargets.cmake ${cmake_dir}/korvelTargets-${config}.cmake
    ${LIBDIR}/pkgconfig/korvel.pc)
  expect_symlink(${prefix}/${namelink} ${library}.${SOVERSION})
  # mimalloc is the library's own business, resolved by the loader: neither
  # the package's dependencies nor the target's link interface may name it.
  # (The per-configuration file may: CMake lists a shared library's private
  # dependencies there only to find them at link time, if they are targets.)
  foreach(file ${cmake_dir}/korvelConfig.cmake ${cmake_dir}/korvelTargets.cmake ${LIBDIR}/pkgconfig/korvel.pc)
    expect_no_mention(${prefix}/${file} mimalloc)
  endforeach()

  # The Python package: its modules, and a relative link to the tree's
  # library, which the package loads first.
  install_component(korvel_python)
  set(package ${PYTHONDIR}/korvel)
  expect_files(${prefix} ${runtime_files} ${namelink}
    ${INCLUDEDIR}/korvel.h ${INCLUDEDIR}/korvel.hpp
    ${cmake_dir}/korvelConfig.cmake ${cmake_dir}/korvelConfigVersion.cmake
    ${cmake_dir}/korvelTargets.cmake ${cmake_dir}/korvelTargets-${config}.cmake
    ${LIBDIR}/pkgconfig/korvel.pc
    ${package}/__init__.py ${package}/_library.py ${package}/${library}.${SOVERSION})
  file(RELATIVE_PATH link_target ${prefix}/${package} ${prefix}/${soname_link})
  expect_symlink(${prefix}/${package}/${library}.${SOVERSION} ${link_target})
endfunction()

function(build_and_run_consumer build_dir)
  run(${CMAKE_COMMAND} --fresh -S ${CONSUMER_DIR} -B ${build_dir} -G ${GENERATOR}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${CONFIG}
      ${cross_options} ${ARGN})
  run(${CMAKE_COMMAND} --build ${build_dir})
  run(${emulator} ${build_dir}/korvel_consumer)
endfunction()

function(check_find_package)
  # With mimalloc's package made unfindable: the config must not ask for it.
  # A cross build looks for packages in the target's roots alone, so there
  # the prefix is one of them too, as a user adds a tree of the target's.
  set(found_by -DCMAKE_PREFIX_PATH=${prefix})
  if(TOOLCHAIN_FILE)
    list(APPEND found_by -DCMAKE_FIND_ROOT_PATH=${prefix})
  endif()
  build_and_run_consumer(${WORK_DIR}/find_package
    ${found_by}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_mimalloc=ON
    -DKORVEL_EXPECTED_PREFIX=${prefix}
    -DKORVEL_EXPECTED_VERSION=${VERSION})
endfunction()

function(check_pkg_config)
  # A copy of the installed tree somewhere else: korvel.pc must follow it.
  set(moved ${WORK_DIR}/moved-prefix)
  file(REMOVE_RECURSE ${moved})
  file(COPY ${prefix}/ DESTINATION ${moved})
  # Only the moved tree's korvel.pc is visible.
  set(ENV{PKG_CONFIG_LIBDIR} ${moved}/${LIBDIR}/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  capture(found_version ${PKG_CONFIG} --modversion korvel)
  capture(found_prefix ${PKG_CONFIG} --variable=prefix korvel)
  file(REAL_PATH "${found_prefix}" found_prefix)
  if(NOT found_version STREQUAL VERSION OR NOT found_prefix STREQUAL moved)
    message(FATAL_ERROR "korvel.pc says version ${found_version} at ${found_prefix}, "
                        "expected ${VERSION} at ${moved}")
  endif()
  capture(flags ${PKG_CONFIG} --cflags --libs korvel)
  capture(libdir ${PKG_CONFIG} --variable=libdir korvel)
  # The moved tree's library folder, in a path with no empty part.
  file(REAL_PATH "${libdir}" real_libdir)
  if(libdir MATCHES "//" OR NOT real_libdir STREQUAL "${moved}/${LIBDIR}")
    message(FATAL_ERROR "korvel.pc's libdir is '${libdir}', not a plain path to ${moved}/${LIBDIR}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(program ${WORK_DIR}/pkg_config_consumer)
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror
      ${CONSUMER_DIR}/pkg_config_consumer.c ${flags} -o ${program})
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${emulator} ${program})
endfunction()

function(check_add_subdirectory)
  set(build_dir ${WORK_DIR}/add_subdirectory)
  # No build type: a top-level korvel picks Release then, a subproject must not.
  build_and_run_consumer(${build_dir} -DKORVEL_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_BUILD_TYPE=)
  # A subproject's install rules stay off: the host's install is its own.
  set(host_prefix ${WORK_DIR}/add_subdirectory-prefix)
  file(REMOVE_RECURSE ${host_prefix})
  run(${CMAKE_COMMAND} --install ${build_dir} --prefix ${host_prefix})
  expect_files(${host_prefix})
endfunction()

if(MODE STREQUAL "install")
  check_install()
elseif(MODE STREQUAL "find_package")
  check_find_package()
elseif(MODE STREQUAL "pkg_config")
  check_pkg_config()
elseif(MODE STREQUAL "add_subdirectory")
  check_add_subdirectory()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
