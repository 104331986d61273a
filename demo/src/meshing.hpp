// Every section of the world meshed by the library, each mesh kept as the
// exact record prefix korvel_mesh_chunk_section wrote.
#pragma once

#include "korvel_library.hpp"
#include "world.hpp"

#include <chrono>
#include <vector>

namespace demo {

struct section_mesh {
    section_coord coord;
    std::vector<korvel_face_vertex> records;
};

struct world_mesh {
    std::vector<section_mesh> sections;  // one per world section, same order
    std::chrono::nanoseconds meshing_time{};  // library calls only
    long long record_count() const;
    int non_empty_count() const;
};

// Throws std::runtime_error if the library rejects a call.
world_mesh mesh_world(const korvel_functions& korvel, const world& w);

}  // namespace demo
