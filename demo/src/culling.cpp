/*
 * Turns meshed sections into world-space boxes and asks the library which of them the frustum may
 * contain. cull_sections unpacks the library's bitset into one flag per section and checks the
 * flags against the returned count. Both functions keep the order of mesh.sections, so index i
 * means the same section in the meshes, the boxes and the flags.
 */
#include "culling.hpp"

#include <stdexcept>
#include <string>

namespace demo {

std::vector<korvel_aabb> section_boxes(const world_mesh& mesh) {
    std::vector<korvel_aabb> boxes;
    boxes.reserve(mesh.sections.size());
    for (const section_mesh& section : mesh.sections) {
        // A coordinate of 2 with an edge of 16 gives a box from 32 to 48 on that axis.
        const float x = float(section.coord.x * section_edge);
        const float y = float(section.coord.y * section_edge);
        const float z = float(section.coord.z * section_edge);
        const float edge = float(section_edge);
        boxes.push_back({x, y, z, x + edge, y + edge, z + edge});
    }
    return boxes;
}

culling_result cull_sections(const korvel_functions& korvel, const korvel_frustum_planes& planes,
                             const std::vector<korvel_aabb>& boxes) {
    const int32_t count = int32_t(boxes.size());
    std::vector<uint8_t> bits(size_t(KORVEL_BITSET_BYTES(count)));
    const auto start = std::chrono::steady_clock::now();
    const int32_t visible = korvel.cull_aabb_batch(&planes, boxes.data(), count, bits.data());
    culling_result result;
    result.time = std::chrono::steady_clock::now() - start;
    if (visible < 0) throw std::runtime_error("korvel_cull_aabb_batch rejected " + std::to_string(count) + " boxes");

    result.visible.resize(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Bits are packed lowest first: box 10 is bit 2 of byte 1.
        result.visible[i] = (bits[i / 8] >> (i % 8)) & 1u;
        result.visible_count += result.visible[i] ? 1 : 0;
    }
    if (result.visible_count != visible)
        throw std::runtime_error("korvel_cull_aabb_batch returned " + std::to_string(visible) + " but set " +
                                 std::to_string(result.visible_count) + " bits");
    return result;
}

}  // namespace demo
