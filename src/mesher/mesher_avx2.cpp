// The mesher for CPUs with AVX2: the same walk, 32-byte stores. This file
// alone is compiled with -mavx2 (src/paths.cmake); nothing in it has
// external linkage but its row's functions, so no AVX2 code can leak into
// the baseline path.
#define KORVEL_ISA avx2
#include "mesher/mesh_kernel.inl"
