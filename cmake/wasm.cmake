# The WebAssembly build (emscripten; Debian 12 ships 3.1.6): korvel.wasm for
# the npm package in web/, and a differential test program for Node.
#
# The same kernel sources as the native library. The baseline (SSE2) kernels
# are compiled for WebAssembly SIMD128, emscripten translating the
# intrinsics; there is no AVX2 path, no heap (nothing exported allocates)
# and no version script (the export list below replaces it). No relaxed
# SIMD and no FMA: -ffp-contract=off as natively.
#
#   emcmake cmake --preset wasm && cmake --build --preset wasm     (build-wasm/)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
option(KORVEL_WERROR "Treat warnings as errors" OFF)

add_compile_options(-ffp-contract=off -fno-fast-math -msimd128 -msse2 -fno-exceptions -fno-rtti
                    -Wall -Wextra -Wpedantic -Wshadow $<$<BOOL:${KORVEL_WERROR}>:-Werror>)

# The sources from the one list of them (src/paths.cmake, whose list for
# WebAssembly, src/platform/wasm32.cmake, is the baseline path alone): the
# shared files and each operation's translation unit of every path, with
# that path's flags.
include(${PROJECT_SOURCE_DIR}/src/paths.cmake)
set(korvel_wasm_sources src/exports.cpp)
foreach(source IN LISTS korvel_shared_sources)
  list(APPEND korvel_wasm_sources src/${source})
endforeach()
foreach(operation IN LISTS korvel_operations)
  foreach(path IN LISTS korvel_paths)
    list(APPEND korvel_wasm_sources src/${operation}_${path}.cpp)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/${operation}_${path}.cpp APPEND PROPERTY COMPILE_OPTIONS
                 ${korvel_path_flags_${path}})
  endforeach()
endforeach()
list(TRANSFORM korvel_wasm_sources PREPEND ${PROJECT_SOURCE_DIR}/)
set(korvel_wasm_exports _korvel_init _korvel_get_version _korvel_vec3_dot _korvel_mesh_chunk_section
    _korvel_cull_aabb_batch)
list(JOIN korvel_wasm_exports "," korvel_wasm_export_list)

add_library(korvel_wasm_objects OBJECT ${korvel_wasm_sources})
target_include_directories(korvel_wasm_objects PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)

# A bare module, no JavaScript glue: the package instantiates it itself, so
# it loads the same way in Node and in browsers. It has no imports; besides
# the five entry points it exports its memory, __heap_base and emscripten's
# fixed helpers (_initialize, the stack functions). 64 KiB of stack is far
# more than a call needs (the section copy and a few registers' worth);
# memory from __heap_base on holds the package's argument buffers and grows
# with the largest box batch.
add_executable(korvel_wasm $<TARGET_OBJECTS:korvel_wasm_objects>)
set_target_properties(korvel_wasm PROPERTIES OUTPUT_NAME korvel SUFFIX .wasm
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
target_link_options(korvel_wasm PRIVATE
  --no-entry -sSTANDALONE_WASM=1 -sEXPORTED_FUNCTIONS=${korvel_wasm_export_list}
  -sTOTAL_STACK=65536 -sINITIAL_MEMORY=2097152 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648
  -sERROR_ON_UNDEFINED_SYMBOLS=1 -sFILESYSTEM=0 -sSUPPORT_ERRNO=0 -Wl,--export=__heap_base)

# The library against tests/reference on random and hostile inputs, run
# under Node (one self-contained .js: 3.1.6's glue would fetch() a separate
# .wasm, which Node cannot do for a file path).
add_executable(korvel_wasm_differential ${PROJECT_SOURCE_DIR}/web/wasm/differential.cpp
               ${PROJECT_SOURCE_DIR}/tests/reference/reference.cpp $<TARGET_OBJECTS:korvel_wasm_objects>)
target_include_directories(korvel_wasm_differential PRIVATE ${PROJECT_SOURCE_DIR}/include
                           ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(korvel_wasm_differential PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
target_link_options(korvel_wasm_differential PRIVATE
  -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576 -sEXIT_RUNTIME=1)

enable_testing()
add_test(NAME wasm_differential COMMAND node ${PROJECT_BINARY_DIR}/korvel_wasm_differential.js)
