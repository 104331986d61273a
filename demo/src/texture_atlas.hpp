// Generated 16x16 block textures, one layer of a texture array per block id
// plus the grass block's side. Made from a hash, so no image files ship.
#pragma once

#include "blocks.hpp"

#include <cstdint>
#include <vector>

namespace demo {

inline constexpr int tile_edge = 16;
inline constexpr int grass_side_layer = block_kinds;
inline constexpr int atlas_layers = block_kinds + 1;

// atlas_layers tiles of tile_edge^2 RGBA texels; row 0 is a tile's top.
std::vector<uint8_t> generate_atlas();

}  // namespace demo
