# 64-bit Windows with Debian's MinGW-w64 cross compiler (the POSIX-threads
# GCC, g++-mingw-w64-x86-64-posix) and its binutils; the programs it builds
# run under Wine (wine64), which CTest and gtest_discover_tests then use for
# every test program (run-under-wine.sh beside this file).
#
#   cmake --preset windows                      (CMakePresets.json)
#   cmake -S . -B build -G Ninja --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(korvel_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${korvel_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${korvel_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${korvel_mingw_triple}-windres)
foreach(tool AR RANLIB NM OBJDUMP OBJCOPY STRIP READELF DLLTOOL)
  string(TOLOWER ${tool} name)
  find_program(CMAKE_${tool} ${korvel_mingw_triple}-${name})
endforeach()

# Headers, libraries and packages of the target only (the cross compiler's
# root, and any folder given in CMAKE_FIND_ROOT_PATH: an unpacked korvel
# zip, say); programs of the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${korvel_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their C and C++ runtimes (libgcc, libstdc++, winpthread),
# so that they run with nothing beside them but the DLLs they load.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine keeps everything it writes (its prefix, made on the first start, the
# server's socket folder, the user's folders) in wine/ of the build folder.
find_program(KORVEL_WINE64 wine64 PATHS /usr/lib/wine DOC "Wine's 64-bit loader, which runs the test programs")
if(KORVEL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh ${CMAKE_BINARY_DIR}/wine ${KORVEL_WINE64})
endif()
