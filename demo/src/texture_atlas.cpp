#include "texture_atlas.hpp"

#include "noise.hpp"

#include <algorithm>
#include <array>

namespace demo {
namespace {

struct colour {
    float r, g, b;
};

constexpr std::array<colour, block_kinds> base_colours{{
    {1.00f, 0.00f, 1.00f},  // unknown id: loud magenta
    {0.50f, 0.50f, 0.52f},  // stone
    {0.52f, 0.36f, 0.23f},  // dirt
    {0.36f, 0.62f, 0.24f},  // grass (top)
    {0.86f, 0.80f, 0.56f},  // sand
    {0.20f, 0.40f, 0.78f},  // water
    {0.95f, 0.96f, 0.98f},  // snow
    {0.22f, 0.22f, 0.24f},  // bedrock
    {0.45f, 0.32f, 0.18f},  // wood
    {0.20f, 0.46f, 0.16f},  // leaves
    {0.55f, 0.52f, 0.50f},  // gravel
}};

// How strongly each block's texels vary: water and snow stay calm, stone
// and gravel are rough.
constexpr std::array<float, block_kinds> roughness{0.5f, 0.22f, 0.2f, 0.16f, 0.1f, 0.06f, 0.05f, 0.3f, 0.12f,
                                                   0.3f, 0.35f};

uint8_t to_byte(float channel) { return uint8_t(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f); }

void put(std::vector<uint8_t>& atlas, int layer, int x, int y, colour c) {
    const size_t at = ((size_t(layer) * tile_edge + size_t(y)) * tile_edge + size_t(x)) * 4;
    atlas[at] = to_byte(c.r);
    atlas[at + 1] = to_byte(c.g);
    atlas[at + 2] = to_byte(c.b);
    atlas[at + 3] = 255;
}

colour mottled(colour base, float rough, float random) {
    const float shade = 1.0f + rough * (random - 0.5f);
    return {base.r * shade, base.g * shade, base.b * shade};
}

// Wood shows vertical grain: texels of a column share most of their shade.
float grain(const value_noise& hash, int layer, int x, int y) {
    return layer == wood ? 0.7f * hash.lattice(layer, x, 0) + 0.3f * hash.lattice(layer, x, y)
                         : hash.lattice(layer, x, y);
}

void paint_block_tile(std::vector<uint8_t>& atlas, const value_noise& hash, int layer) {
    for (int y = 0; y < tile_edge; ++y)
        for (int x = 0; x < tile_edge; ++x)
            put(atlas, layer, x, y, mottled(base_colours[size_t(layer)], roughness[size_t(layer)],
                                             grain(hash, layer, x, y)));
}

// Dirt with a ragged fringe of grass hanging from the top edge.
void paint_grass_side(std::vector<uint8_t>& atlas, const value_noise& hash) {
    for (int x = 0; x < tile_edge; ++x) {
        const int fringe = 3 + int(hash.lattice(grass_side_layer, x, -1) * 3);
        for (int y = 0; y < tile_edge; ++y) {
            const int source = y < fringe ? grass : dirt;
            put(atlas, grass_side_layer, x, y,
                mottled(base_colours[size_t(source)], roughness[size_t(source)],
                         hash.lattice(grass_side_layer, x, y)));
        }
    }
}

}  // namespace

std::vector<uint8_t> generate_atlas() {
    std::vector<uint8_t> atlas(size_t(atlas_layers) * tile_edge * tile_edge * 4);
    const value_noise hash(0x5eed);  // the look of blocks is fixed, not per world
    for (int layer = 0; layer < block_kinds; ++layer) paint_block_tile(atlas, hash, layer);
    paint_grass_side(atlas, hash);
    return atlas;
}

}  // namespace demo
