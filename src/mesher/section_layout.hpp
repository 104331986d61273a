// The section as the mesher's passes see it: its dimensions, and the mask of
// its solid voxels. Types and constants only, shared by every path (code
// shared by several instruction sets must not be an inline function, or the
// linker could keep one set's copy for all).
#pragma once

#include <cstdint>

#include "korvel.h"

namespace korvel::mesher {

inline constexpr int edge = KORVEL_SECTION_EDGE;
inline constexpr int row_bytes = edge;
inline constexpr int layer_bytes = edge * edge;

// The solid voxels of the section, one bit each: voxel i on bit i % 64 of
// words[i / 64], so a row is 16 bits and a layer four words. Made in one
// pass over the section, which also counts them; the layer walk reads its
// empty-layer test and its groups from the words, and a section of
// scattered blocks is walked voxel by voxel from them.
inline constexpr int section_words = edge * layer_bytes / 64;
inline constexpr int layer_words = layer_bytes / 64;

struct section_solids {
    uint64_t words[section_words];
    uint64_t occupied;  // bit w set when words[w] is not zero
    uint32_t count;
};

// One bit per voxel, in the mask's order.
struct section_voxels {
    uint64_t words[section_words];
};

// The scattered-voxel walk (scattered_walk.inl) takes a section whose solid
// voxels number at most this many for each occupied word of the mask (a
// word is 64 voxels, four rows of a layer; occupied when it holds a solid
// voxel): on average at most six in each 64 that hold any, a density of
// about 1/10 where the blocks are. The test is on the average, not on each
// word: one word may hold many more, so long as the others make up for it.
inline constexpr uint32_t max_scattered_voxels_per_word = 6;

// The bits of voxels x = 0 and x = 15 in each of a word's four rows.
inline constexpr uint64_t row_start_bits = 0x0001000100010001ull;
inline constexpr uint64_t row_end_bits = row_start_bits << (edge - 1);

}  // namespace korvel::mesher
