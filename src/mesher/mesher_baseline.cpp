// The mesher for every x86-64 CPU (SSE2).
#define KORVEL_ISA baseline
#include "mesher/mesh_kernel.inl"

namespace korvel::mesher {

bool copy_section_baseline(uint8_t* grid, const uint8_t* section) { return baseline::copy_section(grid, section); }

uint32_t mesh_section_baseline(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity) {
    return baseline::mesh(grid, out, capacity);
}

}  // namespace korvel::mesher
