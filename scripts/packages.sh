# Sourced by the install scripts: the Debian 12 packages of each part, in
# one place, so a command that needs several parts asks for them at once.
# shellcheck disable=SC2034  # the lists are read by the scripts that source this

# Building the library.
korvel_build_packages=(build-essential cmake ninja-build pkg-config)

# The test suite: GoogleTest, Google Benchmark (the release preset builds the
# benchmarks), clang and its fuzzer runtime (the clang preset and the
# fuzzers), binutils for the binary checks, QEMU's user-mode emulator to run
# the suite on a CPU without AVX2, libbsd for a plugin of the heap hosts.
korvel_test_packages=(g++ clang libclang-rt-14-dev binutils libgtest-dev libgmock-dev libbenchmark-dev
                      qemu-user libbsd-dev)

# The demo: OpenGL offscreen (EGL on Mesa's surfaceless platform, llvmpipe,
# no X), GLM, libpng and CLI11.
korvel_demo_packages=(libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
                      libglm-dev libpng-dev libcli11-dev)

# The packaging tests and the Python binding: Debian's NumPy and pytest for
# the system interpreter (/usr/bin/python3), which the binding's tests use.
korvel_integration_packages=(pkg-config python3 python3-numpy python3-pytest)
