// The procedural world: a square of columns, each a stack of 16^3 chunk
// sections in the library's memory layout (y * 256 + z * 16 + x).
#pragma once

#include <korvel.h>

#include <array>
#include <cstdint>
#include <vector>

namespace demo {

inline constexpr int section_edge = KORVEL_SECTION_EDGE;
inline constexpr int sections_per_column = 8;
inline constexpr int world_height = section_edge * sections_per_column;

using section_voxels = std::array<uint8_t, KORVEL_SECTION_BYTES>;

struct section_coord {
    int x, y, z;  // in sections; world position is 16 times this
};

class world {
public:
    explicit world(int columns);

    int columns() const { return columns_; }
    int width() const { return columns_ * section_edge; }  // voxels along x and z
    int section_count() const { return int(sections_.size()); }

    const section_voxels& section(int index) const { return sections_[size_t(index)]; }
    section_coord coord_of(int index) const;

    uint8_t get(int x, int y, int z) const;
    void set(int x, int y, int z, uint8_t id);  // ignores positions outside

private:
    int index_of(int x, int y, int z) const;
    int columns_;
    std::vector<section_voxels> sections_;
};

// Deterministic in (columns, seed): hills, water, beaches, snowy peaks,
// caves and trees. Reports progress on stderr when the world is large.
world generate_world(int columns, uint64_t seed);

}  // namespace demo
