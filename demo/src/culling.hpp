// Section visibility from one korvel_cull_aabb_batch call over the boxes of
// all sections.
#pragma once

#include "korvel_library.hpp"
#include "meshing.hpp"

#include <chrono>
#include <vector>

namespace demo {

struct culling_result {
    std::vector<bool> visible;  // per section, same order as the meshes
    int visible_count = 0;
    std::chrono::nanoseconds time{};  // the library call only
};

// World-space bounds of each section: the whole 16^3 cell, so a box is
// the same whatever the section holds.
std::vector<korvel_aabb> section_boxes(const world_mesh& mesh);

// Throws std::runtime_error if the library rejects the call or its count
// disagrees with the bits it wrote.
culling_result cull_sections(const korvel_functions& korvel, const korvel_frustum_planes& planes,
                             const std::vector<korvel_aabb>& boxes);

}  // namespace demo
