# mimalloc 3.x, the library's private heap, travels with korvel: with
# KORVEL_BUNDLE_MIMALLOC (the default) a copy of the shared library goes to
# korvel/libmimalloc.so.3 beside libkorvel.so, in the build tree and in the
# install tree, where the heap opens it at load and nothing else looks. Off,
# the heap takes the system's libmimalloc.so.3 from the system's library
# folders at run time (src/heap/heap.hpp), and nothing of mimalloc is needed
# to build.
option(KORVEL_BUNDLE_MIMALLOC "Ship a private copy of mimalloc 3 beside libkorvel.so" ON)

# korvel_bundled_heap_identity(TARGET): gives TARGET the generated header
# heap/bundled.hpp, the size and SHA-256 of the bundled copy (or the word
# that none is bundled), regenerated whenever the copy's source changes.
function(korvel_bundled_heap_identity target)
  set(directory ${PROJECT_BINARY_DIR}/generated)
  set(header ${directory}/heap/bundled.hpp)
  set(script ${PROJECT_SOURCE_DIR}/cmake/bundled_heap_identity.cmake)
  if(KORVEL_BUNDLE_MIMALLOC)
    add_custom_command(OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -DHEAP=${KORVEL_MIMALLOC_LIBRARY} -DOUTPUT=${header} -P ${script}
      DEPENDS ${KORVEL_MIMALLOC_LIBRARY} ${script}
      COMMENT "Recording the identity of the bundled mimalloc"
      VERBATIM)
  else()
    add_custom_command(OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${header} -P ${script}
      DEPENDS ${script}
      VERBATIM)
  endif()
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${directory})
endfunction()

if(NOT KORVEL_BUNDLE_MIMALLOC)
  return()
endif()

set(korvel_mimalloc_help "On Debian 12 run scripts/install-mimalloc.sh (as root), or configure with \
-DKORVEL_BUNDLE_MIMALLOC=OFF to rely on the system's libmimalloc.so.3 at run time.")
find_package(mimalloc CONFIG QUIET)
if(NOT mimalloc_FOUND)
  message(FATAL_ERROR "korvel bundles mimalloc 3.x, and no mimalloc was found. ${korvel_mimalloc_help}")
endif()
if(mimalloc_VERSION VERSION_LESS 3.0 OR NOT mimalloc_VERSION VERSION_LESS 4.0)
  message(FATAL_ERROR "korvel bundles mimalloc 3.x, but mimalloc ${mimalloc_VERSION} was found "
                      "(${mimalloc_DIR}). ${korvel_mimalloc_help}")
endif()

# The file the imported target points at (libmimalloc.so.3.x, whatever the
# build type of mimalloc's own package).
get_target_property(korvel_mimalloc_configs mimalloc IMPORTED_CONFIGURATIONS)
foreach(config IN LISTS korvel_mimalloc_configs ITEMS "")
  if(config)
    get_target_property(KORVEL_MIMALLOC_LIBRARY mimalloc IMPORTED_LOCATION_${config})
  else()
    get_target_property(KORVEL_MIMALLOC_LIBRARY mimalloc IMPORTED_LOCATION)
  endif()
  if(KORVEL_MIMALLOC_LIBRARY)
    break()
  endif()
endforeach()
if(NOT EXISTS "${KORVEL_MIMALLOC_LIBRARY}")
  message(FATAL_ERROR "mimalloc ${mimalloc_VERSION}'s package names no shared library (${mimalloc_DIR}).")
endif()

# Its licence must travel with the copy. Debian's copyright file holds the
# MIT text; a mimalloc built from source installs LICENSE.
find_file(KORVEL_MIMALLOC_LICENSE NAMES copyright LICENSE
  PATHS /usr/share/doc/libmimalloc3 /usr/share/doc/libmimalloc-dev
        ${mimalloc_DIR}/../../../share/doc/mimalloc ${mimalloc_DIR}/../../../share/licenses/mimalloc
  NO_DEFAULT_PATH DOC "mimalloc's licence text, shipped with the bundled copy")
if(NOT KORVEL_MIMALLOC_LICENSE)
  message(FATAL_ERROR "mimalloc's licence file was not found; set KORVEL_MIMALLOC_LICENSE to it.")
endif()
message(STATUS "korvel bundles mimalloc ${mimalloc_VERSION}: ${KORVEL_MIMALLOC_LIBRARY}")

# korvel_bundle_mimalloc(TARGET DIRECTORY): copies the heap into DIRECTORY
# (as libmimalloc.so.3) whenever TARGET is built.
function(korvel_bundle_mimalloc target directory)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DHEAP=${KORVEL_MIMALLOC_LIBRARY} -DDIRECTORY=${directory}
            -P ${PROJECT_SOURCE_DIR}/cmake/copy_bundled_heap.cmake
    VERBATIM)
endfunction()
