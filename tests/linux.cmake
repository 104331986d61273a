# Linux's own tests and hosts (tests/CMakeLists.txt includes the file of
# the target's operating system): the private heap, the stack on a fiber
# and in a signal handler, hosts that count allocations and watch malloc,
# dlopen's host, and the suite on an emulated CPU with only the baseline.

# The heap's tests open the copy beside this executable, as the library
# opens the one beside itself: the process's other copy (the library's)
# is not theirs to take.
target_sources(korvel_tests PRIVATE test_heap.cpp)
if(KORVEL_BUNDLE_MIMALLOC)
  korvel_bundle_mimalloc(korvel_tests ${CMAKE_CURRENT_BINARY_DIR}/korvel)
endif()

# Every entry point within the documented stack, on a fiber and in a signal
# handler on an alternate stack.
add_executable(korvel_stack_tests test_stack.cpp)
target_link_libraries(korvel_stack_tests PRIVATE korvel_test_support GTest::gtest_main)
gtest_discover_tests(korvel_stack_tests DISCOVERY_TIMEOUT 60)

# Plain C hosts whose malloc must stay the C library's: one links the
# library at build time, one loads it with dlopen.
add_executable(korvel_plain_host_linked hosts/plain_host.c)
target_compile_definitions(korvel_plain_host_linked PRIVATE KORVEL_LINKED)
target_link_libraries(korvel_plain_host_linked PRIVATE korvel ${CMAKE_DL_LIBS})
add_executable(korvel_plain_host_dlopen hosts/plain_host.c)
target_include_directories(korvel_plain_host_dlopen PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(korvel_plain_host_dlopen PRIVATE ${CMAKE_DL_LIBS})
if(NOT KORVEL_SANITIZE)  # the sanitizer runtime replaces malloc itself
  add_test(NAME host.malloc_untouched.linked COMMAND korvel_plain_host_linked)
  add_test(NAME host.malloc_untouched.dlopen COMMAND korvel_plain_host_dlopen dlopen $<TARGET_FILE:korvel>)
endif()

# Load, call from many threads, unload, repeatedly (also under sanitizers).
add_test(NAME host.dlopen_threads_dlclose COMMAND korvel_dlopen_host $<TARGET_FILE:korvel>)

# The heap stays korvel's own, and the hosts that check it. They look at
# the plain build: the sanitizers' runtimes replace malloc and refuse
# RTLD_DEEPBIND, and their shadow memory swamps any figure of memory use.
if(NOT KORVEL_SANITIZE)
  include(hosts/heap_hosts.cmake)
endif()

# The library must load and give the same results on a CPU that has none of
# the architecture's paths but its baseline: the suite, the dlopen host and
# the counting host again under QEMU's user-mode emulation of such a CPU,
# where every exported call takes the baseline path. Per architecture with
# more than one path: the tests' name and the emulator with its CPU
# (x86-64: a Nehalem, SSE4.2 and no AVX). An architecture with one path
# needs none. The clang preset turns these runs off: they would repeat the
# release preset's, and the suite forces every path natively in each build
# anyway.
set(korvel_baseline_cpu_tests_x86_64 cpu_without_avx2)
set(korvel_baseline_cpu_emulator_x86_64 qemu-x86_64 -cpu Nehalem)
option(KORVEL_TEST_WITHOUT_AVX2 "Run the suite again under QEMU on a CPU with only the baseline path (x86-64: no AVX2)" ON)
set(baseline_cpu ${korvel_baseline_cpu_tests_${korvel_architecture}})
set(baseline_cpu_emulator ${korvel_baseline_cpu_emulator_${korvel_architecture}})
if(baseline_cpu AND KORVEL_TEST_WITHOUT_AVX2 AND NOT KORVEL_SANITIZE AND NOT KORVEL_MARCH)
  list(POP_FRONT baseline_cpu_emulator emulator_program)
  find_program(KORVEL_QEMU_${korvel_architecture} ${emulator_program})
  if(KORVEL_QEMU_${korvel_architecture})
    set(on_baseline_cpu ${KORVEL_QEMU_${korvel_architecture}} ${baseline_cpu_emulator})
    add_test(NAME ${baseline_cpu}.suite COMMAND ${on_baseline_cpu} $<TARGET_FILE:korvel_tests>)
    add_test(NAME ${baseline_cpu}.dlopen_host
             COMMAND ${on_baseline_cpu} $<TARGET_FILE:korvel_dlopen_host> $<TARGET_FILE:korvel>)
    add_test(NAME ${baseline_cpu}.quiet_host COMMAND ${on_baseline_cpu} $<TARGET_FILE:korvel_quiet_host>)
    add_test(NAME ${baseline_cpu}.reload_bounded
             COMMAND ${on_baseline_cpu} $<TARGET_FILE:korvel_dlopen_host> $<TARGET_FILE:korvel> --cycles 5000)
    set_tests_properties(${baseline_cpu}.suite PROPERTIES ENVIRONMENT KORVEL_TEST_BASELINE_CPU=1)
    set_tests_properties(${baseline_cpu}.reload_bounded PROPERTIES TIMEOUT 900)
  else()
    korvel_missing_test_part("${emulator_program} (Debian: qemu-user)" "the tests on a CPU with only the baseline path")
  endif()
endif()

# A host that counts allocations and output: the plain build only
# (sanitizers add calls and replace malloc).
if(NOT KORVEL_SANITIZE)
  add_executable(korvel_quiet_host hosts/quiet_host.cpp)
  target_link_libraries(korvel_quiet_host PRIVATE korvel_test_support)
  set_target_properties(korvel_quiet_host PROPERTIES ENABLE_EXPORTS ON)
  add_test(NAME host.no_allocation_no_output COMMAND korvel_quiet_host)
endif()
