// The five entry points. Each checks its arguments before touching any
// memory, then hands plain, validated arguments to one subsystem and returns
// its count. Nothing here keeps state or allocates.
#include <cstring>

#include "culling/culler.hpp"
#include "korvel.h"
#include "mesher/mesher.hpp"

extern "C" {

int32_t korvel_init(void) { return 0; }

int32_t korvel_get_version(void) { return KORVEL_VERSION; }

// Each step is rounded to float before the next (the build forbids FMA
// contraction and x86-64 float math has no wider intermediates):
// ((ax*bx + ay*by) + az*bz).
float korvel_vec3_dot(float ax, float ay, float az, float bx, float by, float bz) {
    const float p = ax * bx;
    const float q = ay * by;
    const float s = p + q;
    const float r = az * bz;
    return s + r;
}

int32_t korvel_mesh_chunk_section(const uint8_t* section, korvel_face_vertex* out, int32_t capacity) {
    if (section == nullptr || out == nullptr || capacity <= 0) return -1;
    // One full read of the host's section before any output is written: the
    // mesher sees only this copy, so a host writing its section meanwhile
    // cannot make the mesh inconsistent with itself.
    alignas(64) uint8_t grid[KORVEL_SECTION_BYTES];
    std::memcpy(grid, section, sizeof grid);
    return int32_t(korvel::mesher::mesh_section(grid, out, uint32_t(capacity)));
}

int32_t korvel_cull_aabb_batch(const korvel_frustum_planes* planes, const korvel_aabb* boxes, int32_t count,
                               uint8_t* bits) {
    if (planes == nullptr || boxes == nullptr || bits == nullptr || count <= 0) return -1;
    return int32_t(korvel::culling::cull_boxes(&planes->planes[0][0], &boxes->min_x, uint32_t(count), bits));
}

}  // extern "C"
