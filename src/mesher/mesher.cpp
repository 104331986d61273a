#include "mesher/mesher.hpp"

#include "cpu_features.hpp"

namespace korvel::mesher {

bool copy_section(uint8_t* grid, const uint8_t* section) {
    if (cpu_has_avx2()) return copy_section_avx2(grid, section);
    return copy_section_baseline(grid, section);
}

uint32_t mesh_section(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity) {
    if (cpu_has_avx2()) return mesh_section_avx2(grid, out, capacity);
    return mesh_section_baseline(grid, out, capacity);
}

}  // namespace korvel::mesher
