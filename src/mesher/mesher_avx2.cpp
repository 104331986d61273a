// The mesher for CPUs with AVX2: two rows a group, 32-byte stores. This
// file alone is compiled with -mavx2 (src/paths.cmake); nothing in it has
// external linkage but its row's functions, so no AVX2 code can leak into
// the baseline path.
#define KORVEL_ISA avx2
#include "mesher/simd_avx2.hpp"
#include "mesher/mesh.inl"
