/*
 * Builds a voxel world from a seed and stores it as a flat array of sections. Generation starts
 * from all air, then fills each column from its surface height: ground up to the surface except
 * where caves are left open, then water up to sea level. Trees come in a second pass that reads
 * the finished blocks back. Both passes compute the height with the same function, so they agree
 * on where the ground is.
 */
#include "world.hpp"

#include "blocks.hpp"
#include "noise.hpp"
#include "progress.hpp"

#include <algorithm>
#include <cmath>

namespace demo {

world::world(int columns)
    : columns_(columns), sections_(size_t(columns) * size_t(columns) * sections_per_column) {
    for (section_voxels& voxels : sections_) voxels.fill(air);
}

// Sections of one column are adjacent, columns in rows along x.
int world::index_of(int x, int y, int z) const {
    // With 4 columns, (20, 35, 50) lies in column 3 * 4 + 1 = 13 and section 13 * 8 + 2 = 106;
    // coord_of turns 106 back into (1, 2, 3).
    const int column = (z / section_edge) * columns_ + x / section_edge;
    return column * sections_per_column + y / section_edge;
}

section_coord world::coord_of(int index) const {
    const int column = index / sections_per_column;
    return {column % columns_, index % sections_per_column, column / columns_};
}

uint8_t world::get(int x, int y, int z) const {
    // Must come before index_of: -1 / 16 truncates to 0, so a slightly negative position would
    // otherwise land in a real section.
    if (x < 0 || z < 0 || y < 0 || x >= width() || z >= width() || y >= world_height) return air;
    const section_voxels& voxels = sections_[size_t(index_of(x, y, z))];
    return voxels[size_t((y % section_edge) * 256 + (z % section_edge) * 16 + x % section_edge)];
}

void world::set(int x, int y, int z, uint8_t id) {
    if (x < 0 || z < 0 || y < 0 || x >= width() || z >= width() || y >= world_height) return;
    section_voxels& voxels = sections_[size_t(index_of(x, y, z))];
    voxels[size_t((y % section_edge) * 256 + (z % section_edge) * 16 + x % section_edge)] = id;
}

namespace {

constexpr int sea_level = 40;
constexpr int snow_line = 90;
constexpr int soil_depth = 3;

// Each feature draws from its own noise so changing one leaves the others.
struct terrain_noise {
    // Seed 0 takes 1..4 and seed 1 takes 5..8, so neighbouring worlds share no noise seed.
    explicit terrain_noise(uint64_t seed)
        : hills(seed * 4 + 1), tunnels_a(seed * 4 + 2), tunnels_b(seed * 4 + 3), scatter(seed * 4 + 4) {}
    value_noise hills, tunnels_a, tunnels_b, scatter;
};

int surface_height(const terrain_noise& noise, int x, int z) {
    const float n = noise.hills.fractal(float(x) / 64.0f, float(z) / 64.0f, 5);
    // Octave sums crowd around 0.5; stretching and a power curve turn that
    // into wide lowlands (lakes and beaches) and fewer, steeper peaks.
    const float t = std::clamp((n - 0.28f) / 0.44f, 0.0f, 1.0f);
    // t = 0.5 gives 28 + int(30.3) = 58. The clamp bounds heights to 28..108, below world_height,
    // and keeps pow from a negative base.
    return 28 + int(80.0f * std::pow(t, 1.4f));
}

// Tunnels run where two independent noise fields both cross one half: the
// intersection of two such surfaces is a winding tube.
bool is_cave(const terrain_noise& noise, int x, int y, int z, int surface) {
    if (y <= 2) return false;
    if (surface <= sea_level && y > surface - 5) return false;  // keep lake beds sealed
    const float fx = float(x) / 30.0f, fy = float(y) / 18.0f, fz = float(z) / 30.0f;
    const float a = noise.tunnels_a.at(fx, fy, fz);
    if (std::fabs(a - 0.5f) > 0.045f) return false;
    const float b = noise.tunnels_b.at(fx, fy, fz);
    return std::fabs(b - 0.5f) < 0.09f;
}

uint8_t surface_block(int surface) {
    if (surface < sea_level - 6) return gravel;
    if (surface <= sea_level + 1) return sand;
    if (surface >= snow_line) return snow;
    return grass;
}

// For surface 60: grass at 60, dirt at 59 and 58, stone from 57 down, so soil_depth counts the
// surface block too.
uint8_t layer_block(int y, int surface) {
    if (y == 0) return bedrock;
    if (y == surface) return surface_block(surface);
    if (y > surface - soil_depth) return surface <= sea_level + 1 ? sand : dirt;
    return stone;
}

void fill_column(world& w, const terrain_noise& noise, int x, int z) {
    const int surface = surface_height(noise, x, z);
    // Cave voxels are skipped, not written, and so keep the constructor's air.
    for (int y = 0; y <= surface; ++y)
        if (!is_cave(noise, x, y, z, surface)) w.set(x, y, z, layer_block(y, surface));
    for (int y = surface + 1; y <= sea_level; ++y) w.set(x, y, z, water);
}

void plant_tree(world& w, int x, int base, int z, int trunk) {
    const int crown = base + trunk;
    for (int dy = -2; dy <= 1; ++dy) {
        // The two lower crown layers are 5x5 without corners, the two upper ones a full 3x3.
        const int radius = dy >= 0 ? 1 : 2;
        for (int dz = -radius; dz <= radius; ++dz)
            for (int dx = -radius; dx <= radius; ++dx)
                // Clipped corners make the crown rounder than a cube.
                if (std::abs(dx) + std::abs(dz) < 2 * radius || radius == 1)
                    if (w.get(x + dx, crown + dy, z + dz) == air) w.set(x + dx, crown + dy, z + dz, leaves);
    }
    // Runs after the leaves so that wood replaces those in the trunk's own column.
    for (int y = base; y < crown; ++y) w.set(x, y, z, wood);
}

void plant_trees(world& w, const terrain_noise& noise) {
    const int margin = 2;
    for (int z = margin; z < w.width() - margin; ++z)
        for (int x = margin; x < w.width() - margin; ++x) {
            if (noise.scatter.lattice(x, 0, z) > 0.012f) continue;
            const int surface = surface_height(noise, x, z);
            // A cave may have opened the surface, leaving no grass to stand on. The highest leaves
            // reach surface + 8, with a trunk of 6.
            if (w.get(x, surface, z) != grass || surface + 8 >= world_height) continue;
            const int trunk = 4 + int(noise.scatter.lattice(x, 1, z) * 3);
            plant_tree(w, x, surface + 1, z, trunk);
        }
}

}  // namespace

world generate_world(int columns, uint64_t seed) {
    world w(columns);
    const terrain_noise noise(seed);
    progress rows("generating", w.width(), is_large_world(columns));
    for (int z = 0; z < w.width(); ++z) {
        for (int x = 0; x < w.width(); ++x) fill_column(w, noise, x, z);
        rows.advance(z + 1);
    }
    // Crowns spread into neighbouring columns, so all of the ground has to exist before the first
    // tree.
    plant_trees(w, noise);
    return w;
}

}  // namespace demo
