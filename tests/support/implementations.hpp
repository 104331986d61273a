// Every implementation of each operation this CPU can run, by name: the
// exported entry point (whatever it dispatches to) and each instruction-set
// path called directly. Differential tests run each one against the
// reference, so a path the dispatcher does not pick on this machine is
// still checked wherever it can run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu_features.hpp"
#include "culling/culler.hpp"
#include "korvel.h"
#include "mesher/mesher.hpp"

namespace korvel::test {

using mesh_function = int32_t (*)(const uint8_t* section, korvel_face_vertex* out, int32_t capacity);
using cull_function = int32_t (*)(const float* planes, const float* boxes, int32_t count, uint8_t* bits);

struct mesher_impl {
    std::string name;
    mesh_function mesh;
};
struct culler_impl {
    std::string name;
    cull_function cull;
};

// A path called as the entry point calls it: its own copy of the section
// first, then its walk over the copy.
template <bool (*Copy)(uint8_t*, const uint8_t*), uint32_t (*Mesh)(const uint8_t*, korvel_face_vertex*, uint32_t)>
int32_t mesh_via(const uint8_t* section, korvel_face_vertex* out, int32_t capacity) {
    alignas(64) uint8_t grid[KORVEL_SECTION_BYTES];
    if (!Copy(grid, section)) return 0;
    return int32_t(Mesh(grid, out, uint32_t(capacity)));
}

template <uint32_t (*Path)(const float*, const float*, uint32_t, uint8_t*)>
int32_t cull_via(const float* planes, const float* boxes, int32_t count, uint8_t* bits) {
    return int32_t(Path(planes, boxes, uint32_t(count), bits));
}

inline int32_t mesh_export(const uint8_t* section, korvel_face_vertex* out, int32_t capacity) {
    return korvel_mesh_chunk_section(section, out, capacity);
}

inline int32_t cull_export(const float* planes, const float* boxes, int32_t count, uint8_t* bits) {
    return korvel_cull_aabb_batch(reinterpret_cast<const korvel_frustum_planes*>(planes),
                                  reinterpret_cast<const korvel_aabb*>(boxes), count, bits);
}

inline std::vector<mesher_impl> mesher_impls() {
    std::vector<mesher_impl> impls = {
        {"export", mesh_export}, {"baseline", mesh_via<mesher::copy_section_baseline, mesher::mesh_section_baseline>}};
    if (cpu_has_avx2()) impls.push_back({"avx2", mesh_via<mesher::copy_section_avx2, mesher::mesh_section_avx2>});
    return impls;
}

// Each instruction-set path's two steps on their own, for the tests of the
// copy and of the walk that the entry point never shows apart.
struct mesher_path {
    std::string name;
    bool (*copy)(uint8_t* grid, const uint8_t* section);
    uint32_t (*mesh)(const uint8_t* grid, korvel_face_vertex* out, uint32_t capacity);
};

inline std::vector<mesher_path> mesher_paths() {
    std::vector<mesher_path> paths = {{"baseline", mesher::copy_section_baseline, mesher::mesh_section_baseline}};
    if (cpu_has_avx2()) paths.push_back({"avx2", mesher::copy_section_avx2, mesher::mesh_section_avx2});
    return paths;
}

inline std::vector<culler_impl> culler_impls() {
    std::vector<culler_impl> impls = {{"export", cull_export},
                                      {"baseline", cull_via<culling::cull_boxes_baseline>}};
    if (cpu_has_avx2()) impls.push_back({"avx2", cull_via<culling::cull_boxes_avx2>});
    return impls;
}

}  // namespace korvel::test
