// The culler for CPUs with AVX-512: 16 boxes a register. Only this file is
// compiled with the AVX-512 flags (never FMA; src/platform/x86_64.cmake),
// and nothing in it has external linkage but its row's function.
#define KORVEL_ISA avx512
#include "culling/simd_avx512.hpp"
#include "culling/step_walk.inl"
