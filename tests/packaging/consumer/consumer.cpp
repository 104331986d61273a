// Links korvel::cpp and calls the library through korvel.hpp: proves the
// target carries the include directory, the library and C++20, and that the
// program runs against the library it was linked with.
#include <korvel.hpp>

#include <array>
#include <cstdio>

int main() {
    std::array<uint8_t, korvel::section_bytes> section{};
    section[korvel::voxel_index(1, 2, 3)] = 5;
    const auto mesh = korvel::mesh_section_to_vector(section);

    korvel::frustum_planes planes{};
    for (auto& plane : planes.planes) plane[3] = 1.0f;  // 0x + 0y + 0z + 1 >= 0: keeps everything
    const std::array<korvel::aabb, 3> boxes{};
    std::array<uint8_t, korvel::bitset_bytes(boxes.size())> bits{};
    const korvel::result visible = korvel::cull_boxes(planes, boxes, bits);

    const bool ok = korvel::version() == korvel::interface_version && mesh.size() == 36 && mesh[0].block == 5 &&
                    visible.ok() && visible.count() == 3 && bits[0] == 0x07;
    std::printf("korvel consumer: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
