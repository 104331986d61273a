// The mesher for CPUs with AVX2: the same walk, 32-byte stores. This file
// alone is compiled with -mavx2; nothing in it has external linkage but the
// entry below, so no AVX2 code can leak into the baseline path.
#define KORVEL_ISA avx2
#include "mesher/mesh_kernel.inl"

namespace korvel::mesher {

bool copy_section_avx2(uint8_t* grid, const uint8_t* section) { return avx2::copy_section(grid, section); }

uint32_t mesh_section_avx2(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity) {
    return avx2::mesh(grid, out, capacity);
}

}  // namespace korvel::mesher
