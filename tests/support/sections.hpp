// Sections for tests and benchmarks: worked shapes and random fills.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "korvel.h"

namespace korvel::test {

// One section's block ids, indexed by voxel_index (not to be confused with
// korvel::section_bytes, the header's size constant).
using section_grid = std::array<uint8_t, KORVEL_SECTION_BYTES>;
// The former name, still used by bench/ and tests/hosts/.
using section_bytes = section_grid;

inline constexpr int voxel_index(int x, int y, int z) { return y * 256 + z * 16 + x; }

inline section_grid empty_section() { return section_grid{}; }

inline section_grid filled_section(uint8_t block) {
    section_grid s;
    s.fill(block);
    return s;
}

// The worst case: every voxel with x + y + z even is solid and shows all
// six faces.
inline section_grid checkerboard_section(uint8_t block = 1) {
    section_grid s{};
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x)
                if ((x + y + z) % 2 == 0) s[voxel_index(x, y, z)] = block;
    return s;
}

// Each voxel solid with probability `density`, with ids drawn from
// 1..max_block.
inline section_grid random_section(std::mt19937& rng, double density, int max_block = 255) {
    std::bernoulli_distribution solid(density);
    std::uniform_int_distribution<int> block(1, max_block);
    section_grid s{};
    for (auto& b : s)
        if (solid(rng)) b = uint8_t(block(rng));
    return s;
}

// Rolling ground: solid below a height field, stone under grass, with
// spherical caves carved out. Looks like a slice of a real world.
inline section_grid terrain_section(std::mt19937& rng, int base_height) {
    std::uniform_real_distribution<double> phase(0.0, 6.283);
    const double px = phase(rng), pz = phase(rng);
    section_grid s{};
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) {
            const double h = base_height + 3.0 * std::sin(x * 0.4 + px) + 2.0 * std::cos(z * 0.3 + pz);
            for (int y = 0; y < 16 && y < h; ++y) s[voxel_index(x, y, z)] = y + 1 >= h ? 2 : 1;
        }
    return s;
}

inline section_grid cave_section(std::mt19937& rng) {
    section_grid s = filled_section(1);
    std::uniform_real_distribution<double> where(0.0, 16.0), radius(1.5, 3.5);
    for (int hole = 0; hole < 6; ++hole) {
        const double cx = where(rng), cy = where(rng), cz = where(rng), r = radius(rng);
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) < r * r)
                        s[voxel_index(x, y, z)] = 0;
    }
    return s;
}

}  // namespace korvel::test
