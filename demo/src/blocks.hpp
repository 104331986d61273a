// The demo world's block ids. The library treats every non-zero id alike;
// the ids only pick a tile of the texture atlas when drawing.
#pragma once

#include <cstdint>

namespace demo {

enum block : uint8_t {
    air = 0,
    stone = 1,
    dirt = 2,
    grass = 3,
    sand = 4,
    water = 5,
    snow = 6,
    bedrock = 7,
    wood = 8,
    leaves = 9,
    gravel = 10,
};

inline constexpr int block_kinds = 11;  // ids 0..10; air has no tile

}  // namespace demo
