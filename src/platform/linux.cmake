# Linux's part of the build (the top-level CMakeLists.txt includes the file
# of the target's operating system): libkorvel.so, whose exports are the
# version script's five names, and its private heap (src/heap/, which opens
# the mimalloc 3 bundled beside the library when it is loaded).
#
# Gives the top level korvel_os_parts (the parts of the tree this system
# builds besides the library and its tests) and src/CMakeLists.txt
# korvel_os_sources (relative to src/), korvel_os_internals(TARGET) and
# korvel_os_library(TARGET).
include(${PROJECT_SOURCE_DIR}/cmake/mimalloc.cmake)

set(korvel_os_parts demo java python)
set(korvel_os_sources heap/heap.cpp heap/elf_file.cpp heap/procfs.cpp heap/sha256.cpp heap/sha256_x86.cpp)

# The internal objects: the heap's record of the copy it may open.
function(korvel_os_internals target)
  korvel_bundled_heap_identity(${target})
endfunction()

# The shared object: the version script, everything resolved at link time,
# and the bundled heap copied to korvel/ beside it.
function(korvel_os_library target)
  # The heap opens its mimalloc at load (heap/heap.hpp): nothing links it, so
  # none of its names can reach the host's scope. A bundled copy goes to
  # korvel/ beside the library, here and in the install tree alike.
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  if(KORVEL_BUNDLE_MIMALLOC)
    korvel_bundle_mimalloc(${target} ${PROJECT_BINARY_DIR}/korvel)
  endif()
  set(version_script ${PROJECT_SOURCE_DIR}/src/exports.map)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${version_script}
    -Wl,--as-needed
    -Wl,-z,noexecstack
    -Wl,-z,relro,-z,now)
  # Every symbol resolved at link time; except that clang links its sanitizer
  # runtime into executables only, so a sanitized library resolves it at load.
  if(NOT (KORVEL_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS ${version_script}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
