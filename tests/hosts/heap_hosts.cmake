# Hosts that check korvel's heap is its own: no mimalloc name in the global
# scope however korvel is loaded, plugins loaded afterwards still bound to
# their own allocators, one private mimalloc 3 even when the host preloads
# mimalloc 2, a library that still works when the heap cannot be opened, and
# bounded memory over thousands of load/unload cycles.

# korvel_host_pair(NAME SOURCE): a C host built twice, NAME finding korvel
# with dlopen and NAME_linked linked with it (KORVEL_LINKED), so each case
# runs the way both kinds of host load the library.
function(korvel_host_pair name source)
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE korvel_warnings ${CMAKE_DL_LIBS})
  add_executable(${name}_linked ${source})
  target_compile_definitions(${name}_linked PRIVATE KORVEL_LINKED)
  target_link_libraries(${name}_linked PRIVATE korvel korvel_warnings ${CMAKE_DL_LIBS})
endfunction()

korvel_host_pair(korvel_scope_host hosts/scope_host.c)

# Plugins that break when mimalloc's names reach the global scope.
add_library(korvel_plugin_aligned MODULE hosts/plugins/aligned_plugin.c)
add_library(korvel_plugin_cxx MODULE hosts/plugins/cxx_plugin.cpp)
# The plugin takes the address of the sized operator delete, which Clang
# before 17 declares only with -fsized-deallocation.
target_compile_options(korvel_plugin_cxx PRIVATE $<$<CXX_COMPILER_ID:Clang>:-fsized-deallocation>)
set(korvel_plugins $<TARGET_FILE:korvel_plugin_aligned> $<TARGET_FILE:korvel_plugin_cxx>)
find_library(KORVEL_LIBBSD bsd)
find_path(KORVEL_LIBBSD_INCLUDE bsd/stdlib.h)
if(KORVEL_LIBBSD AND KORVEL_LIBBSD_INCLUDE)
  add_library(korvel_plugin_bsd MODULE hosts/plugins/bsd_plugin.c)
  target_include_directories(korvel_plugin_bsd PRIVATE ${KORVEL_LIBBSD_INCLUDE})
  target_link_libraries(korvel_plugin_bsd PRIVATE ${KORVEL_LIBBSD} ${CMAKE_DL_LIBS})
  list(APPEND korvel_plugins $<TARGET_FILE:korvel_plugin_bsd>)
else()
  korvel_missing_test_part("libbsd (Debian: libbsd-dev)" "the libbsd plugin host tests")
endif()
foreach(plugin korvel_plugin_aligned korvel_plugin_cxx korvel_plugin_bsd)
  if(TARGET ${plugin})
    target_link_libraries(${plugin} PRIVATE korvel_warnings ${CMAKE_DL_LIBS})
  endif()
endforeach()

add_test(NAME host.heap_scope.linked COMMAND korvel_scope_host_linked linked $<TARGET_FILE:korvel> ${korvel_plugins})
foreach(mode global local deepbind)
  add_test(NAME host.heap_scope.${mode} COMMAND korvel_scope_host ${mode} $<TARGET_FILE:korvel> ${korvel_plugins})
endforeach()

# Fillers of initial-exec TLS, largest first, so that loading them greedily
# leaves less static TLS than mimalloc's 17 bytes.
set(korvel_fillers)
foreach(bytes 4096 2048 1024 512 256 128 64 32 16 8 4 2 1)
  add_library(korvel_tls_filler_${bytes} MODULE hosts/plugins/static_tls_filler.c)
  target_compile_definitions(korvel_tls_filler_${bytes} PRIVATE FILLER_BYTES=${bytes})
  list(APPEND korvel_fillers $<TARGET_FILE:korvel_tls_filler_${bytes}>)
endforeach()
add_test(NAME host.heap_static_tls_exhausted
         COMMAND korvel_scope_host local $<TARGET_FILE:korvel> --fill-static-tls ${korvel_fillers} --expect-no-heap)

# mimalloc 2.0.9 preloaded by the host (scripts/fetch-mimalloc2.sh unpacks
# Debian 12's): korvel and its mimalloc 3 must not bind to a single name of
# it, and the heap module must still get mimalloc 3. No plugins here: a host
# that preloads an allocator has chosen it for every library it loads.
# A cross build takes the target's, unpacked into its root
# (scripts/fetch-target-packages.sh), under the target's multiarch folder.
if(CMAKE_CROSSCOMPILING)
  set(korvel_mimalloc2_root "")
else()
  set(korvel_mimalloc2_root /var/cache/korvel-tests/mimalloc2)
endif()
find_library(KORVEL_MIMALLOC2 libmimalloc.so.2
  PATHS ${korvel_mimalloc2_root}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH
  DOC "Debian 12's libmimalloc.so.2 (2.0.9), unpacked, for the preloaded-mimalloc host tests")
if(KORVEL_MIMALLOC2)
  add_test(NAME host.heap_private_under_preloaded_mimalloc2
           COMMAND ${korvel_target_scripts} bash ${CMAKE_CURRENT_SOURCE_DIR}/hosts/check_heap_bindings.sh ${KORVEL_MIMALLOC2}
                   $<TARGET_FILE:korvel_scope_host> global $<TARGET_FILE:korvel>)
  add_test(NAME heap.facilities_under_preloaded_mimalloc2 COMMAND korvel_tests --gtest_filter=Heap.*)
  # Under an emulator, to the target program alone (cmake/toolchains/run-emulated.sh).
  if(CMAKE_CROSSCOMPILING)
    set(korvel_preload KORVEL_TARGET_ENV_LD_PRELOAD)
  else()
    set(korvel_preload LD_PRELOAD)
  endif()
  set_tests_properties(heap.facilities_under_preloaded_mimalloc2 PROPERTIES ENVIRONMENT ${korvel_preload}=${KORVEL_MIMALLOC2})
else()
  korvel_missing_test_part("Debian 12's mimalloc 2 (scripts/fetch-mimalloc2.sh)" "the preloaded-mimalloc host tests")
endif()

# Hot reloading: 5,000 load/unload cycles in bounded memory.
add_test(NAME host.reload_bounded COMMAND korvel_dlopen_host $<TARGET_FILE:korvel> --cycles 5000)
set_tests_properties(host.reload_bounded PROPERTIES TIMEOUT 600)

# A host's own memfd plugin, loaded after korvel by each name a host gives a
# memory file (/proc/self/fd/N and the like), is the host's: korvel's heap
# keeps none of those names.
add_executable(korvel_name_host hosts/name_host.c)
target_include_directories(korvel_name_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(korvel_name_host PRIVATE korvel_warnings ${CMAKE_DL_LIBS})
foreach(mode global local)
  add_test(NAME host.heap_name_not_reused.${mode}
           COMMAND korvel_name_host $<TARGET_FILE:korvel> $<TARGET_FILE:korvel_plugin_aligned> ${mode})
endforeach()

# Loading korvel on a thread with the smallest stack the C library makes
# (16 KiB on x86-64, 128 KiB on aarch64). `korvel_stack_host
# --measure LIBRARY...` prints what a load uses, for korvel and the
# trivial library beside it (docs/design/heap.md).
add_executable(korvel_stack_host hosts/stack_host.c)
target_link_libraries(korvel_stack_host PRIVATE korvel_warnings Threads::Threads ${CMAKE_DL_LIBS})
add_library(korvel_trivial_library MODULE hosts/plugins/trivial_library.c)
target_link_libraries(korvel_trivial_library PRIVATE korvel_warnings)
add_test(NAME host.heap_loads_on_the_smallest_thread_stack COMMAND korvel_stack_host smallest $<TARGET_FILE:korvel>)

# What a load and unload costs (load_cost.c): a measuring tool, no test.
add_executable(korvel_load_cost hosts/load_cost.c)
target_link_libraries(korvel_load_cost PRIVATE korvel_warnings ${CMAKE_DL_LIBS})

# The Debian archive scripts/install-mimalloc.sh takes from apt's sources.
add_test(NAME scripts.install_mimalloc_archive
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/hosts/apt_archive_cases.sh
                 ${PROJECT_SOURCE_DIR}/scripts/install-mimalloc.sh ${CMAKE_CURRENT_BINARY_DIR}/apt_archive_cases)

# The bundled heap, case by case (bundle_cases.sh): missing, cut short,
# foreign, planted, behind links, writable by others, ...
korvel_host_pair(korvel_bundle_host hosts/bundle_host.c)
add_library(korvel_planted_constructor MODULE hosts/plugins/planted_constructor.c)
add_library(korvel_rewrite_audit MODULE hosts/plugins/rewrite_audit.c)
target_link_libraries(korvel_rewrite_audit PRIVATE korvel_warnings)
if(KORVEL_BUNDLE_MIMALLOC)
  if(KORVEL_MIMALLOC2)
    set(korvel_case_mimalloc2 ${KORVEL_MIMALLOC2})
  else()
    set(korvel_case_mimalloc2 -)
  endif()
  add_test(NAME host.bundled_heap_cases
           COMMAND ${korvel_target_scripts} bash ${CMAKE_CURRENT_SOURCE_DIR}/hosts/bundle_cases.sh
                   $<TARGET_FILE:korvel_bundle_host> $<TARGET_FILE:korvel_bundle_host_linked>
                   $<TARGET_FILE:korvel> ${PROJECT_BINARY_DIR}/korvel/libmimalloc.so.3
                   $<TARGET_FILE:korvel_planted_constructor> ${korvel_case_mimalloc2}
                   ${CMAKE_CURRENT_BINARY_DIR}/bundled_heap_cases $<TARGET_FILE:korvel_rewrite_audit>)
  set_tests_properties(host.bundled_heap_cases PROPERTIES TIMEOUT 300)
endif()

# Hot reloading from a fresh copy of the library's folder each time: one
# heap resident for all, and every load has it. The probe is korvel's own
# objects, heap opener included, exporting what it took.
add_library(korvel_heap_probe MODULE hosts/plugins/heap_probe.cpp $<TARGET_OBJECTS:korvel_internals>)
target_include_directories(korvel_heap_probe PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(korvel_heap_probe PRIVATE korvel_warnings ${CMAKE_DL_LIBS})
add_executable(korvel_fresh_copies_host hosts/fresh_copies_host.c)
target_link_libraries(korvel_fresh_copies_host PRIVATE korvel_warnings ${CMAKE_DL_LIBS})
if(KORVEL_BUNDLE_MIMALLOC)
  korvel_bundle_mimalloc(korvel_heap_probe ${CMAKE_CURRENT_BINARY_DIR}/korvel)
  add_test(NAME host.heap_fresh_copies_share_one_heap
           COMMAND korvel_fresh_copies_host $<TARGET_FILE:korvel_heap_probe> ${CMAKE_CURRENT_BINARY_DIR}/fresh_copies 20)
endif()

# The same with no korvel/ folder, on the system's mimalloc 3 (the file the
# loader's system folders give): one sealed copy of it resident for all; a
# host's own dlopen of libmimalloc.so.3, or of the file's path, after korvel
# took it, gives the host a mimalloc of its own; an upgraded file gives a
# new copy; the smallest thread stack loads a library that takes it. (An
# emulated target has no system copy: nothing of it is installed in this
# machine's system folders.)
if(NOT CMAKE_CROSSCOMPILING)
  find_file(KORVEL_SYSTEM_MIMALLOC3 libmimalloc.so.3
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib /lib NO_DEFAULT_PATH
    DOC "The system's libmimalloc.so.3, for the system-copy host tests")
endif()
if(KORVEL_SYSTEM_MIMALLOC3)
  set(korvel_system_copy_run korvel_fresh_copies_host $<TARGET_FILE:korvel_heap_probe>)
  set(korvel_system_copy --system-copy ${KORVEL_SYSTEM_MIMALLOC3})
  add_test(NAME host.heap_fresh_copies_share_one_system_copy
           COMMAND ${korvel_system_copy_run} ${CMAKE_CURRENT_BINARY_DIR}/system_copies 20 ${korvel_system_copy})
  add_test(NAME host.heap_system_copy_not_the_hosts.by_soname
           COMMAND ${korvel_system_copy_run} ${CMAKE_CURRENT_BINARY_DIR}/system_copy_soname 3 ${korvel_system_copy}
                   --host-opens libmimalloc.so.3)
  add_test(NAME host.heap_system_copy_not_the_hosts.by_path
           COMMAND ${korvel_system_copy_run} ${CMAKE_CURRENT_BINARY_DIR}/system_copy_path 3 ${korvel_system_copy}
                   --host-opens ${KORVEL_SYSTEM_MIMALLOC3})
  add_test(NAME host.heap_system_copy_upgraded
           COMMAND ${korvel_system_copy_run} ${CMAKE_CURRENT_BINARY_DIR}/system_copy_upgraded 4 ${korvel_system_copy}
                   --upgraded-at 2)
  set_tests_properties(host.heap_system_copy_upgraded PROPERTIES SKIP_RETURN_CODE 77)
  set(korvel_without_heap_copy ${CMAKE_CURRENT_BINARY_DIR}/without_heap_copy)
  add_test(NAME host.heap_loads_on_the_smallest_thread_stack.system_copy
           COMMAND sh -c "mkdir -p \"$1\" && cp \"$2\" \"$1/\" && exec \"$3\" smallest \"$1/$4\"" -
                   ${korvel_without_heap_copy} $<TARGET_FILE:korvel> $<TARGET_FILE:korvel_stack_host>
                   $<TARGET_FILE_NAME:korvel>)
elseif(NOT CMAKE_CROSSCOMPILING)
  korvel_missing_test_part("the system's mimalloc 3 (Debian: libmimalloc3)" "the system-copy host tests")
endif()

# When mimalloc's environment options reach the heap (options_rule.sh).
add_executable(korvel_options_host hosts/options_host.c)
add_executable(korvel_options_host_environ hosts/options_host.c)
target_compile_definitions(korvel_options_host_environ PRIVATE KORVEL_HOST_USES_ENVIRON)
# Not position-independent, where every compiler reaches `environ` through
# a copy relocation (GCC does in PIE code too, Clang does not).
target_compile_options(korvel_options_host_environ PRIVATE -fno-pie)
target_link_options(korvel_options_host_environ PRIVATE -no-pie)
foreach(options_host korvel_options_host korvel_options_host_environ)
  target_link_libraries(${options_host} PRIVATE korvel_warnings ${CMAKE_DL_LIBS})
endforeach()
add_test(NAME host.heap_options_rule
         COMMAND ${korvel_target_scripts} bash ${CMAKE_CURRENT_SOURCE_DIR}/hosts/options_rule.sh $<TARGET_FILE:korvel_options_host>
                 $<TARGET_FILE:korvel_options_host_environ> $<TARGET_FILE:korvel>)
