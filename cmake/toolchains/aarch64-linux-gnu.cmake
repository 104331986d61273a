# 64-bit ARM Linux (aarch64), cross-built on an x86-64 Debian 12 machine
# with Debian's GCC cross compiler (g++-aarch64-linux-gnu, its C library in
# /usr/aarch64-linux-gnu), and run under QEMU's user-mode emulator with that
# C library: `cmake --preset aarch64`. scripts/install.sh aarch64 installs
# the compiler and the emulator, and unpacks the target's own packages that
# the build and its tests take (mimalloc 3, Google Benchmark, libbsd,
# mimalloc 2; scripts/fetch-target-packages.sh) into a root of their own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(korvel_target_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${korvel_target_triple}-gcc)
set(CMAKE_CXX_COMPILER ${korvel_target_triple}-g++)

# The cross compiler's C library, and the unpacked target packages
# (KORVEL_TARGET_ROOT, the folder scripts/fetch-target-packages.sh fills),
# after any root the project is given (-DCMAKE_FIND_ROOT_PATH=TREE, a tree
# of the target's such as an unpacked korvel package).
set(korvel_target_sysroot /usr/${korvel_target_triple})
set(KORVEL_TARGET_ROOT /var/cache/korvel-targets/arm64 CACHE PATH
    "The target's packages unpacked by scripts/fetch-target-packages.sh arm64")
list(APPEND CMAKE_FIND_ROOT_PATH ${korvel_target_sysroot} ${KORVEL_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every target program CTest and gtest_discover_tests run goes through the
# emulator, with the cross C library and the unpacked packages as the
# target's roots (run-emulated.sh). Scripts that start target programs
# themselves take the same command (tests/CMakeLists.txt).
find_program(KORVEL_QEMU_AARCH64 qemu-aarch64 REQUIRED DOC "QEMU's user-mode emulator for aarch64 (Debian: qemu-user)")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-emulated.sh ${KORVEL_QEMU_AARCH64}
    ${korvel_target_sysroot}:${KORVEL_TARGET_ROOT})

# Headers are looked for in the target's roots first, then on the build
# machine: find_path and find_file look for a few that hold nothing of the
# CPU (libFuzzer's FuzzedDataProvider.h, the JDK's jni.h and the Linux
# jni_md.h). Libraries and packages come from the target's roots alone.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)

# The Java binding's JNI library compiles against those JNI headers of the
# build machine's JDK (the one whose javac compiles and packs the classes).
# FindJNI also wants a JVM library, which nothing links (JNI::JNI is
# headers alone): it is given that JDK's.
find_program(korvel_host_javac javac)
if(korvel_host_javac AND NOT JAVA_JVM_LIBRARY)
  file(REAL_PATH ${korvel_host_javac} korvel_host_javac_file)
  cmake_path(GET korvel_host_javac_file PARENT_PATH korvel_host_jdk)
  cmake_path(GET korvel_host_jdk PARENT_PATH korvel_host_jdk)
  set(JAVA_JVM_LIBRARY ${korvel_host_jdk}/lib/server/libjvm.so CACHE FILEPATH "never linked (JNI::JNI is headers alone)")
endif()

# The Python binding's tests and example run the target's interpreter
# (Debian's python3 with NumPy and pytest, unpacked into
# KORVEL_TARGET_ROOT/python by scripts/fetch-target-packages.sh arm64
# --python) under the emulator, with that folder as its root: KORVEL_PYTHON
# is a script that starts it so.
set(korvel_target_python ${CMAKE_BINARY_DIR}/target-python3)
file(CONFIGURE OUTPUT ${korvel_target_python} @ONLY CONTENT
     "#!/bin/sh\nexec '@CMAKE_CURRENT_LIST_DIR@/run-emulated.sh' '@KORVEL_QEMU_AARCH64@' '@KORVEL_TARGET_ROOT@/python' \\\n  '@KORVEL_TARGET_ROOT@/python/usr/bin/python3' \"$@\"\n")
file(CHMOD ${korvel_target_python} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
set(KORVEL_PYTHON ${korvel_target_python} CACHE FILEPATH "The target's Python 3 with NumPy and pytest, under the emulator")
