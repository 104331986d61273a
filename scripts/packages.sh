# Sourced by scripts/install.sh (and ensure-packages.sh): what each part
# needs on Debian 12, in one place, so a command that needs several parts
# asks for them at once. A part is one array named korvel_PART_packages;
# `scripts/install.sh PART...` installs the parts it is given, and a new
# part is one more array here.
#
# Besides Debian package names a list may hold these, which
# ensure-packages.sh resolves:
#   --mimalloc   mimalloc 3 (Debian 13's libmimalloc3 and libmimalloc-dev,
#                scripts/install-mimalloc.sh)
#   --mimalloc2  Debian 12's mimalloc 2, unpacked for the heap tests
#                (scripts/fetch-mimalloc2.sh)
#   --node       Node.js and npm, only when the Node on PATH is missing or
#                older than web/package.json's engines allow
#   --target-arm64
#                the arm64 packages a cross build for aarch64 and its
#                emulated tests take (mimalloc 3, Google Benchmark, libbsd,
#                mimalloc 2, Python with NumPy and pytest), unpacked into
#                their own folder (scripts/fetch-target-packages.sh)
# shellcheck disable=SC2034  # the lists are read by the scripts that source this

# Building the library: the toolchain.
korvel_build_packages=(build-essential cmake ninja-build pkg-config)

# The heap the default build bundles beside libkorvel.so (mimalloc 3).
korvel_heap_packages=(--mimalloc)

# The test suite: GoogleTest, Google Benchmark (the release preset builds the
# benchmarks), clang and its fuzzer runtime (the clang preset and the
# fuzzers), binutils for the binary checks, QEMU's user-mode emulator to run
# the suite on a CPU without AVX2, libbsd for a plugin of the heap hosts and
# mimalloc 2 for the host that preloads it.
korvel_test_packages=(g++ clang libclang-rt-14-dev binutils libgtest-dev libgmock-dev libbenchmark-dev
                      qemu-user libbsd-dev --mimalloc2)

# The demo: OpenGL offscreen (EGL on Mesa's surfaceless platform, llvmpipe,
# no X), GLM, libpng and CLI11.
korvel_demo_packages=(libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
                      libglm-dev libpng-dev libcli11-dev)

# The packaging tests and the Python binding: Debian's NumPy and pytest for
# the system interpreter (/usr/bin/python3), which the binding's tests use.
korvel_integration_packages=(pkg-config python3 python3-numpy python3-pytest)

# The Java binding, its JUnit suite and example: a JDK 17 (javac, jar and
# jni.h) and Debian's JUnit 5 console launcher.
korvel_java_packages=(openjdk-17-jdk-headless junit5)

# The release packages (scripts/package.sh): CPack's .deb generator finds
# the ELF files with file and computes their Depends with dpkg-shlibdeps.
korvel_package_packages=(dpkg-dev file)

# The Python wheel (scripts/build-wheel.sh, run by scripts/package.sh):
# Debian's setuptools and wheel behind python3-build, which builds without
# downloading anything, and readelf for the platform tag.
korvel_wheel_packages=(python3 python3-build python3-setuptools python3-wheel binutils)

# The fuzzers (scripts/run-fuzzers.sh): clang with its libFuzzer and
# sanitizer runtimes.
korvel_fuzz_packages=(clang libclang-rt-14-dev)

# The benchmarks (bench/run.sh): Google Benchmark, and Python for the summary.
korvel_bench_packages=(libbenchmark-dev python3)

# The WebAssembly package, its tests and the viewer: emscripten (3.1.6;
# brings clang-14, lld-14 and binaryen), cmake and Ninja for its build,
# Node and npm, and chromium (driven headless by playwright-core from npm,
# which launches Debian's binary and downloads no browser) with
# fonts-liberation for the overlay's text.
korvel_web_packages=(cmake ninja-build emscripten --node chromium fonts-liberation)

# The npm package's release file alone (npm run build && npm pack in web/,
# scripts/package.sh): emscripten, cmake and Ninja, Node and npm.
korvel_npm_packages=(cmake ninja-build emscripten --node)

# 64-bit ARM Linux (the aarch64 preset): GCC's cross compiler and its C
# library, QEMU's user-mode emulator to run the suite, GoogleTest's sources
# to build it for the target, clang for the fuzz replays' header, a JDK for
# the JNI library's header and the jar, and the target's own packages.
korvel_aarch64_packages=(cmake ninja-build pkg-config g++-aarch64-linux-gnu qemu-user libgtest-dev clang openjdk-17-jdk-headless
                         --target-arm64)
# The same but the JDK: the aarch64 packages without the Java binding
# (scripts/package.sh --no-java).
korvel_aarch64_nojdk_packages=(cmake ninja-build pkg-config g++-aarch64-linux-gnu qemu-user libgtest-dev clang --target-arm64)

# 64-bit Windows (the windows preset, scripts/run-windows-tests.sh and the
# zip of scripts/package.sh): the MinGW-w64 cross compiler with POSIX
# threads, Wine to run the DLL's tests, GoogleTest's sources to build them,
# and clang and lld-link for the checks of MSVC's dialect and linker.
korvel_windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 libgtest-dev clang lld)

# Everything the test suite builds and runs (scripts/run-tests.sh, and any
# preset): the parts above that it needs, in one name.
korvel_suite_packages=("${korvel_build_packages[@]}" "${korvel_heap_packages[@]}" "${korvel_test_packages[@]}"
                       "${korvel_demo_packages[@]}" "${korvel_integration_packages[@]}" "${korvel_java_packages[@]}")
