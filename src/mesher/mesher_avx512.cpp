// The mesher for CPUs with AVX-512 (F, BW, VL): two rows a group, 64-byte
// face stores. This file alone is compiled with the AVX-512 flags
// (src/paths.cmake); nothing in it has external linkage but its row's
// functions.
#define KORVEL_ISA avx512
#include "mesher/simd_avx512.hpp"
#include "mesher/mesh.inl"
