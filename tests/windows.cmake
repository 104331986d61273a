# Windows' own tests (tests/CMakeLists.txt includes the file of the target's
# operating system). Every test program runs under CMAKE_CROSSCOMPILING_EMULATOR
# (Wine, in a cross build). Programs are built beside korvel.dll, where the
# system finds the DLL they link.

# The host loads korvel.dll with LoadLibraryW from a folder of its own: not
# the current one and not the host's, which is kept apart from every
# korvel.dll, so no other copy can stand in.
set(loaded_from ${CMAKE_CURRENT_BINARY_DIR}/loaded-from-here)
add_custom_command(OUTPUT ${loaded_from}/korvel.dll
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:korvel> ${loaded_from}/korvel.dll
  DEPENDS korvel
  VERBATIM)
add_custom_target(korvel_loaded_copy ALL DEPENDS ${loaded_from}/korvel.dll)
set_target_properties(korvel_dlopen_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/host)
add_test(NAME host.loadlibrary_threads_freelibrary COMMAND korvel_dlopen_host ${loaded_from}/korvel.dll)
# Hot reloading: 1,000 loads and frees in bounded memory.
add_test(NAME host.reload_bounded COMMAND korvel_dlopen_host ${loaded_from}/korvel.dll --cycles 1000)
set_tests_properties(host.loadlibrary_threads_freelibrary host.reload_bounded PROPERTIES
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# A C host linked with korvel.lib, the import library made by dlltool for
# other toolchains (MSVC's among them), as MinGW links it.
add_executable(korvel_header_c11_korvel_lib test_header.c)
set_target_properties(korvel_header_c11_korvel_lib PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF)
target_compile_options(korvel_header_c11_korvel_lib PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_include_directories(korvel_header_c11_korvel_lib PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(korvel_header_c11_korvel_lib PRIVATE ${korvel_msvc_import_library})
add_dependencies(korvel_header_c11_korvel_lib korvel)
add_test(NAME header.c11_korvel_lib COMMAND korvel_header_c11_korvel_lib)

# MSVC's dialect, as far as clang shows it without MSVC's own headers: the
# public headers compiled by clang for the MSVC target in MSVC's mode, and a
# C host built that way and linked by lld-link (which takes what MSVC's
# link.exe takes) with korvel.lib alone, run beside korvel.dll.
find_program(KORVEL_CLANG_FOR_MSVC NAMES clang-14 clang DOC "clang, to compile korvel's headers for the MSVC target")
find_program(KORVEL_LLD_LINK NAMES lld-link-14 lld-link DOC "lld-link, MSVC's linker's stand-in")
if(KORVEL_CLANG_FOR_MSVC AND KORVEL_LLD_LINK)
  add_test(NAME header.windows_dialects
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging/header_dialects_windows.sh ${KORVEL_CLANG_FOR_MSVC}
                   ${CMAKE_CXX_COMPILER} ${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
  set(msvc_host ${PROJECT_BINARY_DIR}/korvel_msvc_host.exe)
  add_custom_command(OUTPUT ${msvc_host}
    COMMAND ${KORVEL_CLANG_FOR_MSVC} --target=x86_64-pc-windows-msvc -fms-compatibility -ffreestanding -std=c11
            -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}/include
            -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/msvc_host.c -o ${CMAKE_CURRENT_BINARY_DIR}/msvc_host.obj
    COMMAND ${KORVEL_LLD_LINK} /nologo /nodefaultlib /entry:korvel_msvc_host_start /subsystem:console
            ${CMAKE_CURRENT_BINARY_DIR}/msvc_host.obj ${korvel_msvc_import_library} /out:${msvc_host}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/msvc_host.c ${PROJECT_SOURCE_DIR}/include/korvel.h korvel
    VERBATIM)
  add_custom_target(korvel_msvc_host ALL DEPENDS ${msvc_host})
  add_test(NAME host.msvc_linked COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${msvc_host})
else()
  korvel_missing_test_part("clang and lld-link (Debian: clang, lld)" "the checks of MSVC's dialect and linker")
endif()
