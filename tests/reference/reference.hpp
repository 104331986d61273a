// Straightforward meshing and culling, written line by line from the
// library's documented rules and nothing else: one voxel, one face, one box,
// one plane at a time. Tests, fuzzers and benchmarks use them as the oracle
// and the baseline peer; they share no code with the library.
#pragma once

#include <cstdint>

#include "korvel.h"

namespace korvel::reference {

// Same contract as korvel_mesh_chunk_section after its argument checks.
int32_t mesh_section(const uint8_t* section, korvel_face_vertex* out, int32_t capacity);

// Same contract as korvel_cull_aabb_batch after its argument checks.
int32_t cull_boxes(const float* planes, const float* boxes, int32_t count, uint8_t* bits);

}  // namespace korvel::reference
