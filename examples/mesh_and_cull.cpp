// Meshes and culls from C++ through korvel.hpp: spans in, results that say
// "rejected" or a count, and no allocation except the one reused buffer.
//
// A camera at the origin looks down +z with a 90-degree field; a row of
// sections lies across its view, and only those it sees are meshed.
#include <korvel.hpp>

#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t row_length = 9;

// Inside when a*x + b*y + c*z + d >= 0: |x| <= z, |y| <= z, 1 <= z <= 200.
constexpr korvel::frustum_planes camera_planes() {
    return {{{1, 0, 1, 0}, {-1, 0, 1, 0}, {0, 1, 1, 0}, {0, -1, 1, 0}, {0, 0, 1, -1}, {0, 0, -1, 200}}};
}

// Section i spans x = 64 (i - 4) .. + 16 at z = 48 .. 64.
std::array<korvel::aabb, row_length> section_boxes() {
    std::array<korvel::aabb, row_length> boxes{};
    for (std::size_t i = 0; i < row_length; ++i) {
        const float x = 64.0f * (static_cast<float>(i) - 4.0f);
        boxes[i] = {x, 0, 48, x + 16, 16, 64};
    }
    return boxes;
}

// Ground four voxels deep: only its top and the section's sides show.
std::array<uint8_t, korvel::section_bytes> ground() {
    std::array<uint8_t, korvel::section_bytes> section{};
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t z = 0; z < korvel::section_edge; ++z)
            for (std::size_t x = 0; x < korvel::section_edge; ++x) section[korvel::voxel_index(x, y, z)] = 1;
    return section;
}

}  // namespace

int main() {
    const auto boxes = section_boxes();
    std::array<uint8_t, korvel::bitset_bytes(row_length)> visible_bits{};
    const korvel::result visible = korvel::cull_boxes(camera_planes(), boxes, visible_bits);
    if (!visible) return 1;
    std::printf("%zu of %zu sections visible\n", visible.count(), row_length);

    // One buffer with room for any mesh, reused for every section.
    std::vector<korvel::face_vertex> mesh(korvel::max_section_vertices);
    const auto section = ground();
    for (std::size_t i = 0; i < row_length; ++i) {
        if (!korvel::is_visible(visible_bits, i)) continue;
        const korvel::result records = korvel::mesh_section(section, mesh);
        if (!records) return 1;
        std::printf("  section %zu at x = %g: %zu faces\n", i, static_cast<double>(boxes[i].min_x),
                    records.count() / korvel::vertices_per_face);
    }
    return 0;
}
