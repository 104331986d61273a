/*
 * Meshes the world's sections one after another through the library and stores each result with
 * its coordinate. mesh_world has the library write into one reused scratch buffer, checks the
 * returned count and copies just the written records, so each stored mesh owns its data. The two
 * counting methods walk the stored meshes on each call.
 */
#include "meshing.hpp"

#include "progress.hpp"

#include <stdexcept>
#include <string>

namespace demo {

long long world_mesh::record_count() const {
    long long total = 0;
    for (const section_mesh& mesh : sections) total += (long long)mesh.records.size();
    return total;
}

int world_mesh::non_empty_count() const {
    int count = 0;
    for (const section_mesh& mesh : sections) count += mesh.records.empty() ? 0 : 1;
    return count;
}

world_mesh mesh_world(const korvel_functions& korvel, const world& w) {
    world_mesh result;
    result.sections.reserve(size_t(w.section_count()));
    // The documented worst case, so no section's mesh is ever truncated.
    std::vector<korvel_face_vertex> scratch(KORVEL_MAX_SECTION_VERTICES);
    progress meshed("meshing", w.section_count(), is_large_world(w.columns()));
    for (int index = 0; index < w.section_count(); ++index) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t written = korvel.mesh_chunk_section(w.section(index).data(), scratch.data(),
                                                          int32_t(scratch.size()));
        result.meshing_time += std::chrono::steady_clock::now() - start;
        // Zero passes and means an empty mesh. The check must precede the copy, whose range is set
        // by written.
        if (written < 0 || written % KORVEL_VERTICES_PER_FACE != 0)
            throw std::runtime_error("korvel_mesh_chunk_section returned " + std::to_string(written) +
                                     " for section " + std::to_string(index));
        // Empty sections are stored too, which keeps positions here equal to world indices.
        result.sections.push_back({w.coord_of(index), {scratch.begin(), scratch.begin() + written}});
        meshed.advance(index + 1);
    }
    return result;
}

}  // namespace demo
