// The culler for CPUs with AVX2: 8 boxes a register. Only this file is
// compiled with -mavx2 (never -mfma; src/platform/x86_64.cmake), and nothing
// in it has external linkage but its row's function.
#define KORVEL_ISA avx2
#include "culling/simd_avx2.hpp"
#include "culling/cull.inl"
