# The fuzz targets' entry points under a plain main (replay_main.cpp), built
# with the tests by whichever compiler builds them: each replays its seed
# corpus and a fixed set of generated inputs, so the targets' differential
# checks run in every build, not only in the bounded libFuzzer run. They
# need nothing of libFuzzer but FuzzedDataProvider.h, a header that clang
# ships in its resource directory. The header alone is copied into the
# build tree: that directory also holds clang's own intrinsics and standard
# headers, which must not shadow another compiler's.
set(korvel_clang_resource_include "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(korvel_clang_for_headers ${CMAKE_CXX_COMPILER})
else()
  find_program(KORVEL_CLANG NAMES clang++ clang DOC "clang, whose resource directory holds FuzzedDataProvider.h")
  set(korvel_clang_for_headers ${KORVEL_CLANG})
endif()
if(korvel_clang_for_headers)
  execute_process(COMMAND ${korvel_clang_for_headers} -print-resource-dir
                  OUTPUT_VARIABLE korvel_clang_resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(korvel_clang_resource_include ${korvel_clang_resource_dir}/include)
endif()
# A header of plain C++, for any target: looked for on the build machine
# even in a cross build.
find_file(KORVEL_FUZZED_DATA_PROVIDER fuzzer/FuzzedDataProvider.h HINTS ${korvel_clang_resource_include}
          NO_CMAKE_FIND_ROOT_PATH DOC "libFuzzer's FuzzedDataProvider.h, for replaying the fuzz corpus")
if(NOT KORVEL_FUZZED_DATA_PROVIDER)
  korvel_missing_test_part("libFuzzer's FuzzedDataProvider.h (Debian: clang)" "the fuzz corpus replays")
  return()
endif()
set(korvel_replay_include ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay_include)
configure_file(${KORVEL_FUZZED_DATA_PROVIDER} ${korvel_replay_include}/fuzzer/FuzzedDataProvider.h COPYONLY)

foreach(target mesher culler)
  add_executable(korvel_replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${target}.cpp
                 ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_include_directories(korvel_replay_${target} SYSTEM PRIVATE ${korvel_replay_include})
  target_link_libraries(korvel_replay_${target} PRIVATE korvel_test_support)
  add_test(NAME fuzz_replay.${target} COMMAND korvel_replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target})
endforeach()
